// ixmerge's reading, sorting and writing on arbitrary files. The bytes are
// cut at every "\xfe\xfe" into a TeX file, an index file, a second TeX file,
// a second index file, and so on (at most four programs), all read from
// memory. Besides crashes, it checks that the sorted entries ascend and that
// every reference read is kept, under the entry of its key, in the order it
// was read; that the sort by collation numbers and the merge sort give the
// same list; and that the written index has a line for each reference.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "entry_store.h"
#include "merged_index.h"

namespace {

void check(bool condition) {
  if (!condition)
    __builtin_trap();
}

std::FILE* open_memory(std::string_view bytes) {
  // An empty memory stream still needs a buffer to point at.
  static char empty[1];
  void* buffer = bytes.empty() ? static_cast<void*>(empty) : const_cast<char*>(bytes.data());
  std::FILE* file = fmemopen(buffer, bytes.size(), "r");
  if (file == nullptr)
    std::abort();
  return file;
}

// An entry's reference lines, first to last. Reference nodes still run from
// the last line back while the list is unwritten.
std::vector<const Node*> lines_of(const Node* entry) {
  std::vector<const Node*> lines;
  for (const Node* line = entry->refs; line != nullptr; line = line->prev)
    lines.insert(lines.begin(), line);
  return lines;
}

void read_all(const std::vector<std::string_view>& files, EntryStore& store, EntryList& list) {
  for (std::size_t i = 0; i < files.size(); i += 2) {
    std::string title;
    std::FILE* tex = open_memory(files[i]);
    read_title(tex, title);
    std::fclose(tex);
    std::FILE* index = open_memory(files[i + 1]);
    read_entries(index, "fuzz.idx", title.c_str(), store, list);
    std::fclose(index);
  }
  list.close();
}

bool same_text(const char* a, const char* b) {
  return a == nullptr ? b == nullptr : b != nullptr && std::strcmp(a, b) == 0;
}

// The two lists hold the same keys in the same order, and each entry the
// same reference lines with the same titles.
void check_same_lists(const EntryList& a, const EntryList& b) {
  const Node* x = a.header.next;
  const Node* y = b.header.next;
  for (; x != &a.header && y != &b.header; x = x->next, y = y->next) {
    check(std::strcmp(x->key, y->key) == 0);
    std::vector<const Node*> xs = lines_of(x);
    std::vector<const Node*> ys = lines_of(y);
    check(xs.size() == ys.size());
    for (std::size_t i = 0; i < xs.size(); ++i)
      check(same_text(xs[i]->title, ys[i]->title) && std::strcmp(xs[i]->text, ys[i]->text) == 0);
  }
  check(x == &a.header && y == &b.header);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> files;
  for (;;) {
    std::size_t cut = input.find("\xfe\xfe");
    files.push_back(input.substr(0, cut));
    if (cut == std::string_view::npos || files.size() == 8)
      break;
    input.remove_prefix(cut + 2);
  }
  if (files.size() % 2 != 0)
    files.emplace_back();

  // The same input read twice: once for each sort.
  EntryStore store;
  EntryList list;
  read_all(files, store, list);
  EntryStore reference_store;
  EntryList reference;
  read_all(files, reference_store, reference);

  // Every key's references in the order they were read.
  std::map<std::string, std::vector<const Node*>> read;
  std::size_t references = 0;
  for (const Node* entry = list.header.next; entry != &list.header; entry = entry->next) {
    std::vector<const Node*> lines = lines_of(entry);
    references += lines.size();
    std::vector<const Node*>& all = read[entry->key];
    all.insert(all.end(), lines.begin(), lines.end());
  }

  check(sort_entries_by_key(list));
  sort_entries(reference);
  check_same_lists(list, reference);
  std::size_t entries = 0;
  for (const Node* entry = list.header.next; entry != &list.header; entry = entry->next) {
    ++entries;
    check(entry->next == &list.header || compare_entries(entry, entry->next) < 0);
    check(lines_of(entry) == read[entry->key]);
  }
  check(entries == read.size());

  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* out = open_memstream(&text, &length);
  if (out == nullptr)
    std::abort();
  check(write_merged_index(list, out));
  std::fclose(out);
  std::string_view written(text, length);
  // One line per reference line, two more around them, and one for every
  // title that ends in its newline (a title line without "}").
  std::size_t newlines = 2 + references;
  for (const auto& [key, lines] : read)
    for (const Node* line : lines)
      if (line->title != nullptr && std::strchr(line->title, '\n') != nullptr)
        ++newlines;
  check(written.starts_with("\\input ixmergemac\n") && written.ends_with("\\fin\n"));
  std::size_t counted = 0;
  for (char c : written)
    counted += c == '\n';
  check(counted == newlines);
  std::free(text);
  return 0;
}
