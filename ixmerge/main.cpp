// ixmerge: merge the indexes of several literate programs into one index.
//
// Every argument names a program's TeX file; its title comes from that file
// and its entries from the index file beside it. The merged index goes to
// standard output. Problems with the input are reported and the run goes
// on; only running out of memory or a failed write ends it early.

#include <cstdio>

#include "descriptors.h"
#include "entry_store.h"
#include "merged_index.h"
#include "output.h"

int main(int argc, char** argv) {
  ensure_standard_descriptors();
  use_large_output_buffer();
  EntryStore store;
  EntryList list;
  for (int i = 1; i < argc; ++i)
    read_index_file(argv[i], store, list);
  list.close();
  // The merge sort needs no memory but is slower; it is the way left when
  // the faster sort finds no room for its array.
  if (!sort_entries_by_key(list))
    sort_entries(list);
  // A failed write is reported by finish_output, with its reason.
  write_merged_index(list, stdout);
  return finish_output("ixmerge", 0);
}
