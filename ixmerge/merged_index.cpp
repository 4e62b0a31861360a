#include "merged_index.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "output.h"

namespace {

constexpr std::string_view kTitleStart = "\\def\\title{";

// Closes the file when the reading of one file ends, however it ends.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

void report_read_error(const char* name, int reason) {
  std::fprintf(stderr, "ixmerge: Couldn't read file %s (%s)!\n", name, std::strerror(reason));
}

OpenFile open_for_reading(const char* name) {
  errno = 0;
  OpenFile file(std::fopen(name, "r"));
  if (!file) {
    // The stream itself is memory: without it no file can be read.
    if (errno == ENOMEM)
      no_room_for_strings();
    std::fprintf(stderr, "ixmerge: Couldn't open file %s for reading!\n", name);
  }
  return file;
}

// Reads a file line by line, each line whole whatever its length, with its
// newline when it has one. The buffer grows to the longest line read.
class LineReader {
 public:
  explicit LineReader(std::FILE* file) : file_(file) {}
  ~LineReader() { std::free(buffer_); }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line, or false at the end of the file or on a read error. A
  // NUL byte ends the line, as it ends any C string. What a failed read
  // leaves of a line is only its beginning, so it is not handed out. No
  // room for a line ends the run as no room for the strings does.
  bool next() {
    errno = 0;
    ssize_t length = getline(&buffer_, &capacity_, file_);
    // The reason is kept at once: later calls may leave errno at anything.
    int reason = errno;
    if (std::ferror(file_)) {
      read_error_ = reason != 0 ? reason : EIO;
      return false;
    }
    if (length < 0) {
      if (reason == ENOMEM)
        no_room_for_strings();
      return false;
    }
    line_ = std::string_view(buffer_, std::strlen(buffer_));
    return true;
  }
  std::string_view line() const { return line_; }
  const char* c_str() const { return buffer_; }

  // The reason a read failed, 0 while none has.
  int read_error() const { return read_error_; }

  // After next() returned false: reports a read error, if that was one.
  bool report_failure(const char* name) const {
    if (read_error_ == 0)
      return false;
    report_read_error(name, read_error_);
    return true;
  }

 private:
  std::FILE* file_;
  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  std::string_view line_;
  int read_error_ = 0;
};

enum class EntryLineError { none, missing_brace, unbalanced, missing_comma, missing_space };

struct EntryLine {
  EntryLineError error = EntryLineError::none;
  std::string key;
  std::string_view references;  // after the comma and space
};

// Splits a line that begins with "\I" into its key and its references.
EntryLine parse_entry_line(std::string_view line) {
  EntryLine entry;
  if (line.size() < 5 || line[4] != '{') {
    entry.error = EntryLineError::missing_brace;
    return entry;
  }
  // The key ends with the brace that closes its first group, unless another
  // group follows at once: «\.{a}{b}» is one key.
  std::size_t depth = 1;
  std::size_t at = 5;
  for (;; ++at) {
    if (at == line.size()) {
      entry.error = EntryLineError::unbalanced;
      return entry;
    }
    char c = line[at];
    if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0 && (at + 1 == line.size() || line[at + 1] != '{')) {
      ++at;
      break;
    }
  }
  // Two prefix characters, "{", the text and its closing brace.
  entry.key.assign(line.substr(2, at - 2));
  if (at == line.size() || line[at] != ',') {
    entry.error = EntryLineError::missing_comma;
    return entry;
  }
  if (at + 1 == line.size() || line[at + 1] != ' ') {
    entry.error = EntryLineError::missing_space;
    return entry;
  }
  entry.references = line.substr(at + 2);
  return entry;
}

const char* entry_error_format(EntryLineError error) {
  switch (error) {
    case EntryLineError::missing_brace:
      return "ixmerge: missing brace in file %s: `%.20s...'\n";
    case EntryLineError::unbalanced:
      return "ixmerge: unbalanced entry in file %s: `%.20s...'\n";
    case EntryLineError::missing_comma:
      return "ixmerge: missing comma in file %s: `%.20s...'\n";
    case EntryLineError::missing_space:
      return "ixmerge: missing space in file %s: `%.20s...'\n";
    case EntryLineError::none:
      break;
  }
  return "";
}

// The program's title for one more entry. One stored copy serves all the
// entries of a file, so that writing them reads a few titles, not one
// scattered copy per entry; a title too long for the store is cut, and
// reported, once for the file.
const char* title_of_entry(const char* title, const char*& shared, EntryStore& store) {
  if (shared == nullptr)
    shared = store.store_string(title);
  return shared;
}

// Reads one entry whose first line the reader holds, taking continuation
// lines until a full stop ends its references. Returns false when the rest
// of the file is to be skipped.
bool read_entry(LineReader& reader, const char* index_name, const char* title,
                const char*& shared_title, EntryStore& store, EntryList& list) {
  EntryLine entry = parse_entry_line(reader.line());
  if (entry.error != EntryLineError::none) {
    std::fprintf(stderr, entry_error_format(entry.error), index_name, reader.c_str());
    return false;
  }
  // The chain of reference lines is built backwards, from the last line.
  Node* reference = store.new_node();
  reference->title = title_of_entry(title, shared_title, store);
  std::string_view part = entry.references;
  for (;;) {
    std::size_t stop = part.find_first_of(".\n");
    reference->text = store.store_string(part.substr(0, stop));
    if (stop != std::string_view::npos && part[stop] == '.')
      break;
    Node* continuation = store.new_node();
    continuation->prev = reference;
    reference = continuation;
    if (!reader.next()) {
      // A failed read is reported by the caller.
      if (reader.read_error() == 0)
        std::fprintf(stderr, "ixmerge: File %s ended in middle of entry for %s!\n", index_name,
                     entry.key.c_str());
      return false;
    }
    // A continuation line is references from its first character on, even
    // when it begins with "\I".
    part = reader.line();
  }
  Node* node = store.new_node();
  list.append(node);
  node->key = store.store_string(entry.key);
  node->refs = reference;
  return true;
}

// Short strings go out character by character into the stream's buffer:
// cheaper than measuring each one first, and the same bytes at the same
// moments, whatever the buffer holds. Returns the text's length.
std::size_t put_text(std::FILE* out, const char* text) {
  const char* start = text;
  for (; *text != '\0'; ++text)
    putc_unlocked(*text, out);
  return static_cast<std::size_t>(text - start);
}

void write_escaped_key(std::FILE* out, const char* text) {
  for (; *text != '\0'; ++text) {
    if (*text == '_')
      putc_unlocked('\\', out);
    putc_unlocked(*text, out);
  }
}

// The key as TeX source, by its prefix. The prefix "\$" makes a math-mode
// identifier of the text up to the first closing brace.
void write_key(std::FILE* out, const char* key) {
  if (key[0] == ' ' && key[1] == ' ') {
    write_escaped_key(out, key + 2);
  } else if (key[0] == '\\' && key[1] != '\0' && std::strchr("&.9\\|", key[1]) != nullptr) {
    putc_unlocked('\\', out);
    putc_unlocked(key[1], out);
    write_escaped_key(out, key + 2);
  } else if (key[0] == '\\' && key[1] == '$') {
    std::fputs("$\\", out);
    for (const char* c = key + 3; *c != '\0' && *c != '}'; ++c)
      putc_unlocked(*c == '_' ? 'x' : *c, out);
    putc_unlocked('$', out);
  } else {
    std::fprintf(stderr, "ixmerge: `%s' has unknown format!\n", key);
    write_escaped_key(out, key + 2);
  }
}

}  // namespace

TitleSearch read_title(std::FILE* tex, std::string& title) {
  LineReader reader(tex);
  while (reader.next()) {
    std::string_view line = reader.line();
    if (line.starts_with(kTitleStart)) {
      line.remove_prefix(kTitleStart.size());
      title.assign(line.substr(0, line.find('}')));
      return {TitleSearch::found};
    }
  }
  if (reader.read_error() != 0)
    return {TitleSearch::read_failed, reader.read_error()};
  return {TitleSearch::missing};
}

bool read_entries(std::FILE* index, const char* index_name, const char* title, EntryStore& store,
                  EntryList& list) {
  LineReader reader(index);
  const char* shared_title = nullptr;
  while (reader.next()) {
    std::string_view line = reader.line();
    if (line.starts_with("\\I")) {
      if (!read_entry(reader, index_name, title, shared_title, store, list))
        break;
    } else if (line != "\n") {
      std::fprintf(stderr, "ixmerge: couldn't deal with `%.10s...' in file %s!\n", reader.c_str(),
                   index_name);
    }
  }
  return !reader.report_failure(index_name);
}

bool read_index_file(const char* tex_name, EntryStore& store, EntryList& list) {
  // The index file's name replaces the last three characters, whatever they
  // are; a shorter name has none to replace, so it names no index file.
  std::string index_name(tex_name);
  if (index_name.size() < 3) {
    std::fprintf(stderr, "ixmerge: File name %s is too short to name an index file!\n", tex_name);
    return true;
  }
  index_name.replace(index_name.size() - 3, 3, "idx");

  std::string title;
  {
    OpenFile tex = open_for_reading(tex_name);
    if (!tex)
      return true;
    TitleSearch search = read_title(tex.get(), title);
    switch (search.outcome) {
      case TitleSearch::found:
        break;
      case TitleSearch::missing:
        std::fprintf(stderr, "ixmerge: (no title found in file %s)\n", tex_name);
        break;
      case TitleSearch::read_failed:
        report_read_error(tex_name, search.read_error);
        return false;
    }
  }
  OpenFile index = open_for_reading(index_name.c_str());
  if (!index)
    return true;
  return read_entries(index.get(), index_name.c_str(), title.c_str(), store, list);
}

bool write_merged_index(EntryList& list, std::FILE* out) {
  put_text(out, "\\input ixmergemac\n");
  // The sorted entries lie scattered in memory, and so do the reference
  // lines joined from other files. Two more pointers run ahead: the farther
  // asks early for each entry's node and key, the nearer walks the chain of
  // reference lines, so that the waits for memory overlap instead of coming
  // one after another.
  constexpr int kLookahead = 8;
  Node* ahead = list.header.next;
  Node* near = list.header.next;
  for (int i = 0; i < kLookahead && ahead != &list.header; ++i) {
    ahead = ahead->next;
    if (i < kLookahead / 2)
      near = near->next;
  }
  for (Node* entry = list.header.next; entry != &list.header; entry = entry->next) {
    if (ahead != &list.header) {
      __builtin_prefetch(ahead->key);
      __builtin_prefetch(ahead->refs);
      ahead = ahead->next;
    }
    if (near != &list.header) {
      for (Node* line = near->refs; line != nullptr; line = line->prev)
        __builtin_prefetch(line->text);
      near = near->next;
    }
    // A write that failed when the buffer went out ends the output here.
    if (output_failed(out))
      return false;
    put_text(out, "\\I");
    write_key(out, entry->key);
    // The chain runs from the last line back; turn it round to print it.
    Node* forward = nullptr;
    for (Node* line = entry->refs; line != nullptr;) {
      Node* before = line->prev;
      line->prev = forward;
      forward = line;
      line = before;
    }
    entry->refs = forward;
    // Only the titles and references count towards widening the pipe: they
    // are most of an entry's bytes, and their lengths come free.
    std::size_t written = 0;
    for (Node* line = forward; line != nullptr; line = line->prev) {
      if (line->title != nullptr) {
        put_text(out, "\\unskip, {\\sc ");
        written += put_text(out, line->title);
        put_text(out, "}~");
      }
      written += put_text(out, line->text);
      if (line->prev != nullptr)
        putc_unlocked('\n', out);
    }
    put_text(out, ".\n");
    note_output_written(out, written);
  }
  put_text(out, "\\fin\n");
  return !output_failed(out);
}
