// ixmerge: merge the indexes of several literate programs into one index.
//
// Every argument names a program's TeX file; its title comes from that file
// and its entries from the index file beside it. The merged index goes to
// standard output. Problems with the input are reported and the run goes
// on; only running out of memory or a failed write ends it early, and a
// failed read makes the run a failure once the rest is merged.

#include <cstdio>
#include <new>

#include "descriptors.h"
#include "entry_store.h"
#include "merged_index.h"
#include "output.h"

int main(int argc, char** argv) {
  ensure_standard_descriptors();
  use_large_output_buffer();
  int status = 0;
  // Memory the C++ library could not find for a copy of a line, a title or
  // a file name ends the run here, as the string store ends it when its
  // own memory runs out.
  try {
    EntryStore store;
    EntryList list;
    for (int i = 1; i < argc; ++i) {
      // A failed read leaves part of a program out of the index: the run
      // goes on, but fails.
      if (!read_index_file(argv[i], store, list))
        status = 1;
    }
    list.close();
    // The merge sort needs no memory but is slower; it is the way left when
    // the faster sort finds no room for its array.
    if (!sort_entries_by_key(list))
      sort_entries(list);
    // A failed write is reported by finish_output, with its reason.
    write_merged_index(list, stdout);
  } catch (const std::bad_alloc&) {
    no_room_for_strings();
  }
  return finish_output("ixmerge", status);
}
