#include "reference_sort.h"

#include <algorithm>
#include <cerrno>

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

// Collects a key of any length but stores at most kMaxKeyLength bytes, so
// an over-long key is measured without writing past the record.
class KeyBuilder {
 public:
  explicit KeyBuilder(LineRecord& record) : record_(record) {}
  void add(char c) {
    if (length_ < kMaxKeyLength)
      record_.key[length_] = c;
    ++length_;
  }
  bool fits() const { return length_ <= kMaxKeyLength; }
  void finish() { record_.key_length = static_cast<unsigned char>(length_); }

 private:
  LineRecord& record_;
  std::size_t length_ = 0;
};

// Fills `buffer` as fgets with a 100-byte buffer would: up to and including
// a line feed, at most 99 bytes. Returns the bytes read, 0 at end of input.
std::size_t read_line(std::FILE* in, std::array<char, kLineBufferSize>& buffer) {
  std::size_t length = 0;
  while (length < kMaxLineRead) {
    int c = getc_unlocked(in);
    if (c == EOF)
      break;
    buffer[length++] = static_cast<char>(c);
    if (c == '\n')
      break;
  }
  return length;
}

void write_group(const SortState& state, std::FILE* out) {
  for (std::size_t i = 0; i < state.count; ++i) {
    std::string_view text = state.sorted[i]->text_view();
    std::fwrite(text.data(), 1, text.size(), out);
    putc_unlocked('\n', out);
  }
  std::fputs("\\donewithpage", out);
  std::fwrite(state.page.data(), 1, state.page_length, out);
  putc_unlocked('\n', out);
}

// Puts the newest record after every record whose key is equal or smaller,
// so lines with equal keys keep their input order.
void insert_sorted(SortState& state) {
  const LineRecord* record = &state.records[state.count];
  std::string_view key = record->key_view();
  std::size_t gap = state.count;
  // string_view compares bytes as unsigned values, as strcmp does.
  while (gap > 0 && state.sorted[gap - 1]->key_view() > key) {
    state.sorted[gap] = state.sorted[gap - 1];
    --gap;
  }
  state.sorted[gap] = record;
  ++state.count;
}

}  // namespace

const char* fault_message(Fault fault) { return kFaults[static_cast<std::size_t>(fault)].message; }

int fault_status(Fault fault) { return kFaults[static_cast<std::size_t>(fault)].status; }

Fault parse_reference_line(std::string_view line, LineRecord& record) {
  // Only what one read can hold is looked at, so the text always fits.
  line = line.substr(0, kMaxLineRead);
  if (line.size() < 2 || line[1] != ' ')
    return Fault::missing_blank_after_plus;

  // Alpha ends at the first space outside double quotes; a line feed is an
  // ordinary character here.
  std::size_t blank = 2;
  for (bool quoted = false; blank < line.size(); ++blank) {
    if (line[blank] == '"')
      quoted = !quoted;
    else if (line[blank] == ' ' && !quoted)
      break;
  }
  if (blank == line.size())
    return Fault::missing_blank_after_alpha;

  KeyBuilder key(record);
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
      key.add(lower(c));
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
      if (c == '\\')
        continue;
      key.add(c == '_' ? ' ' : lower(c));
    }
  } else {
    return Fault::missing_backslash;
  }
  if (!key.fits())
    return Fault::key_too_long;
  key.finish();

  // Every space within alpha stands inside quotes, as the first one outside
  // ends it: all of them are left out.
  std::size_t length = 0;
  for (char c : line.substr(2, blank - 2)) {
    if (c != ' ')
      record.text[length++] = c;
  }
  std::string_view rest = line.substr(blank);
  // Only a line feed is dropped: a last line without one keeps its end.
  if (rest.back() == '\n')
    rest.remove_suffix(1);
  length = std::copy(rest.begin(), rest.end(), record.text.begin() + length) - record.text.begin();
  record.text_length = static_cast<unsigned char>(length);

  if (line.size() >= kMaxLineRead)
    return Fault::entry_too_long;
  return Fault::none;
}

SortOutcome sort_references(SortState& state, std::FILE* in, std::FILE* out) {
  auto read = [&] {
    state.line_length = read_line(in, state.line);
    return state.line_length > 0;
  };
  auto fail = [&](Fault fault) { return SortOutcome{fault, state.line_view(), 0}; };

  bool have_line = read();
  while (have_line) {
    std::string_view line = state.line_view();
    if (line[0] != '!')
      return fail(Fault::missing_bang);
    std::string_view page = line.substr(1);
    if (page.size() > kMaxPageNumberRead)
      return fail(Fault::page_number_too_long);
    if (!page.empty() && page.back() == '\n')
      page.remove_suffix(1);
    state.page_length = std::copy(page.begin(), page.end(), state.page.begin()) - state.page.begin();

    state.count = 0;
    while ((have_line = read()) && state.line[0] == '+') {
      // A 301st line is still checked in full first; it is parsed into a
      // spare record, as the group has no room for it.
      LineRecord spare;
      bool full = state.count == kMaxGroupLines;
      Fault fault = parse_reference_line(state.line_view(), full ? spare : state.records[state.count]);
      if (fault == Fault::none && full)
        fault = Fault::too_many_lines;
      if (fault != Fault::none)
        return fail(fault);
      insert_sorted(state);
    }
    if (std::ferror(in))
      return {Fault::read_error, {}, errno};
    write_group(state, out);
    // A group may fill the output buffer and send it out: once that has
    // failed, reading on would only lose more.
    if (output_failed(out))
      return {Fault::write_error, {}, 0};
  }
  if (std::ferror(in))
    return {Fault::read_error, {}, errno};
  return {Fault::none, {}, 0};
}
