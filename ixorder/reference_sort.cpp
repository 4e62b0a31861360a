#include "reference_sort.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <endian.h>

#include "output.h"

namespace {

struct FaultEntry {
  const char* message;
  int status;
};

// Indexed by Fault.
constexpr FaultEntry kFaults[] = {
    {"", 0},
    {"missing '!'", 255},
    {"page number too long", 254},
    {"missing blank after +", 253},
    {"missing blank after alpha", 252},
    {"missing backslash", 251},
    {"missing control code", 250},
    {"missing left brace", 249},
    {"missing right brace", 248},
    {"key too long", 247},
    {"entry too long", 246},
    {"too many lines in group", 245},
    {"missing custom backlash", 245},
    {"missing custom space", 244},
    {"missing custom dollarsign", 243},
    {"read error", 1},
    {"write error", 1},
};
static_assert(std::size(kFaults) == static_cast<std::size_t>(Fault::write_error) + 1);

// Only A to Z are upper-case letters: no locale is in effect.
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where alpha ends: at the first space outside double quotes, from the
// third character on; a line feed is an ordinary character here. The end of
// the line when there is no such space.
std::size_t alpha_end(std::string_view line) {
  // Most alphas hold no double quote: the first space then ends them.
  std::size_t space = std::min(line.find(' ', 2), line.size());
  if (line.substr(2, space - 2).find('"') == std::string_view::npos)
    return space;
  std::size_t blank = 2;
  for (bool quoted = false; blank < line.size(); ++blank) {
    if (line[blank] == '"')
      quoted = !quoted;
    else if (line[blank] == ' ' && !quoted)
      break;
  }
  return blank;
}

// The next line as one fgets call with a 100-byte buffer would read it: up
// to and including a line feed, at most 99 bytes; empty at end of input.
// Input is read in blocks and each line is looked at where it lies in the
// block, which costs far less than reading it a character at a time.
std::string_view read_line(SortState& state, std::FILE* in) {
  char* block = state.input.data();
  std::size_t available = state.input_end - state.input_begin;
  if (available < kMaxLineRead && !state.input_ended &&
      std::memchr(block + state.input_begin, '\n', available) == nullptr) {
    // The rest of the block may not hold a whole line: move it to the front
    // and fill the block up behind it.
    std::memmove(block, block + state.input_begin, available);
    state.input_begin = 0;
    state.input_end = available;
    std::size_t wanted = state.input.size() - available;
    std::size_t got = std::fread(block + available, 1, wanted, in);
    state.input_end += got;
    if (got < wanted) {
      state.input_ended = true;
      state.read_errno = std::ferror(in) ? (errno != 0 ? errno : EIO) : 0;
    }
    available = state.input_end;
  }
  const char* start = block + state.input_begin;
  std::size_t limit = std::min(available, kMaxLineRead);
  const void* line_feed = std::memchr(start, '\n', limit);
  std::size_t length = line_feed ? static_cast<const char*>(line_feed) - start + 1 : limit;
  state.input_begin += length;
  // A failed read counts from where a line first needs a byte it could not
  // have: the lines read before it are taken as they are.
  if (state.read_errno != 0 && line_feed == nullptr && length < kMaxLineRead)
    state.read_failed = true;
  return {start, length};
}

// The group goes out in one write: each text with its line feed, then the
// page line.
void write_group(SortState& state, std::FILE* out) {
  char* at = state.output.data();
  for (std::size_t i = 0; i < state.count; ++i) {
    // A whole text buffer is copied, which is quicker than a copy of the
    // text's own length; the next text overwrites what lies past it.
    const LineRecord& record = *state.sorted[i].record;
    std::memcpy(at, record.text.data(), record.text.size());
    at += record.text_length + 1;
  }
  std::string_view page_line = "\\donewithpage";
  at = std::copy(page_line.begin(), page_line.end(), at);
  at = std::copy_n(state.page.data(), state.page_length, at);
  *at++ = '\n';
  fwrite_unlocked(state.output.data(), 1, static_cast<std::size_t>(at - state.output.data()), out);
}

// The first eight bytes of a key as one number that orders as the bytes do
// (missing bytes count as zero), so that most comparisons are one integer
// comparison. Keys with equal prefixes are compared in full.
std::uint64_t key_prefix(const LineRecord& record) {
  std::uint64_t prefix;
  std::memcpy(&prefix, record.key.data(), sizeof prefix);  // the key buffer is longer
  prefix = be64toh(prefix);
  if (record.key_length < sizeof prefix)
    prefix &= ~(~std::uint64_t{0} >> (8 * record.key_length));
  return prefix;
}

// Orders the group's records by key; records with equal keys keep their
// input order, which is their order in the records array. Sorting the whole
// group once costs n log n comparisons where inserting each line as it came
// cost n squared, which is most of the run for groups of hundreds of lines.
void sort_group(SortState& state) {
  auto first = state.sorted.begin();
  auto last = first + static_cast<std::ptrdiff_t>(state.count);
  for (std::size_t i = 0; i < state.count; ++i)
    state.sorted[i] = {key_prefix(state.records[i]), &state.records[i]};
  // The record's place breaks ties, so an ordinary sort is stable here and
  // needs no memory of its own. string_view compares bytes as unsigned
  // values, as strcmp does.
  std::sort(first, last, [](const SortEntry& a, const SortEntry& b) {
    if (a.prefix != b.prefix)
      return a.prefix < b.prefix;
    int order = a.record->key_view().compare(b.record->key_view());
    return order < 0 || (order == 0 && a.record < b.record);
  });
}

}  // namespace

const char* fault_message(Fault fault) { return kFaults[static_cast<std::size_t>(fault)].message; }

int fault_status(Fault fault) { return kFaults[static_cast<std::size_t>(fault)].status; }

Fault parse_reference_line(std::string_view line, LineRecord& record) {
  // Only what one read can hold is looked at, so the text always fits.
  line = line.substr(0, kMaxLineRead);
  if (line.size() < 2 || line[1] != ' ')
    return Fault::missing_blank_after_plus;

  std::size_t blank = alpha_end(line);
  if (blank == line.size())
    return Fault::missing_blank_after_alpha;

  // The key buffer has room for any key a line can hold: the key is built
  // first and measured after.
  char* key = record.key.data();
  std::size_t key_length = 0;
  std::size_t at = blank + 1;
  if (at < line.size() && line[at] == '$') {
    ++at;
    if (at == line.size() || line[at] != '\\')
      return Fault::missing_custom_backslash;
    ++at;
    std::size_t name_end = line.find(' ', at);
    if (name_end == std::string_view::npos)
      return Fault::missing_custom_space;
    if (name_end + 1 == line.size() || line[name_end + 1] != '$')
      return Fault::missing_custom_dollarsign;
    for (char c : line.substr(at, name_end - at))
      key[key_length++] = lower(c);
  } else if (at < line.size() && line[at] == '\\') {
    at += 1;  // the control code
    if (at == line.size())
      return Fault::missing_control_code;
    at += 1;
    if (at == line.size() || line[at] != '{')
      return Fault::missing_left_brace;
    ++at;
    std::size_t close = line.find('}', at);
    if (close == std::string_view::npos)
      return Fault::missing_right_brace;
    for (char c : line.substr(at, close - at)) {
      if (c != '\\')
        key[key_length++] = c == '_' ? ' ' : lower(c);
    }
  } else {
    return Fault::missing_backslash;
  }
  if (key_length > kMaxKeyLength)
    return Fault::key_too_long;
  record.key_length = static_cast<unsigned char>(key_length);

  // Every space within alpha stands inside quotes, as the first one outside
  // ends it: all of them are left out. Most alphas have none; the line is
  // then copied in one piece.
  char* text = record.text.data();
  std::size_t length = 0;
  std::size_t copied_from = 2;
  if (line.substr(2, blank - 2).find(' ') != std::string_view::npos) {
    for (char c : line.substr(2, blank - 2)) {
      if (c != ' ')
        text[length++] = c;
    }
    copied_from = blank;
  }
  std::string_view rest = line.substr(copied_from);
  // Only a line feed is dropped: a last line without one keeps its end.
  if (rest.back() == '\n')
    rest.remove_suffix(1);
  std::memcpy(text + length, rest.data(), rest.size());
  length += rest.size();
  record.text_length = static_cast<unsigned char>(length);
  text[length] = '\n';

  if (line.size() >= kMaxLineRead)
    return Fault::entry_too_long;
  return Fault::none;
}

SortOutcome sort_references(SortState& state, std::FILE* in, std::FILE* out) {
  state.input_begin = state.input_end = 0;
  state.input_ended = state.read_failed = false;
  state.read_errno = 0;
  std::string_view line;
  auto read = [&] {
    line = read_line(state, in);
    return !line.empty();
  };
  auto fail = [&](Fault fault) { return SortOutcome{fault, line, 0}; };

  bool have_line = read();
  while (have_line) {
    if (line[0] != '!')
      return fail(Fault::missing_bang);
    std::string_view page = line.substr(1);
    if (page.size() > kMaxPageNumberRead)
      return fail(Fault::page_number_too_long);
    if (!page.empty() && page.back() == '\n')
      page.remove_suffix(1);
    state.page_length = std::copy(page.begin(), page.end(), state.page.begin()) - state.page.begin();

    state.count = 0;
    while ((have_line = read()) && line[0] == '+') {
      // A 301st line is still checked in full first; it is parsed into a
      // spare record, as the group has no room for it.
      LineRecord spare;
      bool full = state.count == kMaxGroupLines;
      Fault fault = parse_reference_line(line, full ? spare : state.records[state.count]);
      if (fault == Fault::none && full)
        fault = Fault::too_many_lines;
      if (fault != Fault::none)
        return fail(fault);
      ++state.count;
    }
    if (state.read_failed)
      return {Fault::read_error, {}, state.read_errno};
    sort_group(state);
    write_group(state, out);
    // A group may fill the output buffer and send it out: once that has
    // failed, reading on would only lose more.
    if (output_failed(out))
      return {Fault::write_error, {}, 0};
  }
  if (state.read_failed)
    return {Fault::read_error, {}, state.read_errno};
  return {Fault::none, {}, 0};
}
