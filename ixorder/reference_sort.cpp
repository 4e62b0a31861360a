#include "reference_sort.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <endian.h>

#include "output.h"
#include "wide_bytes.h"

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

// What each byte of a braced key becomes: its lower case, a blank for '_'.
// (A backslash is left out, which the table cannot say.)
constexpr std::array<char, 256> kBracedKeyByte = [] {
  std::array<char, 256> table{};
  for (int b = 0; b < 256; ++b)
    table[b] = b == '_' ? ' ' : lower_letter(static_cast<char>(b));
  return table;
}();

// Where alpha ends: at the first blank outside double quotes, from the
// third character on; a line feed is an ordinary character here. The end of
// the line when there is no such blank. `quoted` tells whether alpha holds a
// double quote, which is the only way it can hold a blank. Most alphas have
// no quote: then the first blank ends them, and two searches find it.
std::size_t alpha_end(std::string_view line, bool& quoted) {
  const char* rest = line.data() + 2;
  const void* first_blank = std::memchr(rest, ' ', line.size() - 2);
  std::size_t blank = first_blank ? static_cast<const char*>(first_blank) - line.data()
                                  : line.size();
  const void* first_quote = std::memchr(rest, '"', blank - 2);
  quoted = first_quote != nullptr;
  if (!quoted)
    return blank;
  blank = static_cast<const char*>(first_quote) - line.data();
  for (bool inside = false; blank < line.size(); ++blank) {
    if (line[blank] == '"')
      inside = !inside;
    else if (line[blank] == ' ' && !inside)
      break;
  }
  return blank;
}

// Moves the unread input to the front of the block and fills the block up
// behind it. A short read is the end of the input, or a failure.
void refill(SortState& state, std::FILE* in) {
  char* block = state.input.data();
  std::size_t available = state.input_end - state.input_begin;
  std::memmove(block, block + state.input_begin, available);
  state.input_begin = 0;
  state.marked_line_feeds = 0;
  state.input_end = available;
  std::size_t wanted = kInputBlockSize - available;
  std::size_t got = std::fread(block + available, 1, wanted, in);
  state.input_end += got;
  if (got < wanted) {
    state.input_ended = true;
    state.read_errno = std::ferror(in) ? (errno != 0 ? errno : EIO) : 0;
  }
}

// The next line as one fgets call with a 100-byte buffer would read it: up
// to and including a line feed, at most 99 bytes; empty at end of input.
// Input is read in blocks and each line is looked at where it lies in the
// block, which costs far less than reading it a character at a time. It is
// built into the reading loop: a call costs a good part of its work.
// A line that ends within kMarkedBytes of its start, as most do, is found
// by marking its bytes, and `marks` then holds its marks (and none past
// it); `marked` tells whether it does.
[[gnu::always_inline]] inline std::string_view read_line(SortState& state, std::FILE* in,
                                                         LineMarks& marks, bool& marked) {
  std::size_t available = state.input_end - state.input_begin;
  const char* start = state.input.data() + state.input_begin;
  // Past the block's end lies room for the marked bytes (see SortState::input).
  static_assert(sizeof SortState::input >= kInputBlockSize + kMarkedBytes);
  if (available >= kMarkedBytes || state.input_ended) {
    // Lines are shorter than the bytes marked at once, and the line after
    // one mostly ends among them too.
    std::size_t shift = state.input_begin - state.marked_begin;
    if (shift >= kMarkedBytes || (state.marked_line_feeds >> shift) == 0) {
      LineMarks window = mark_line(start);
      state.marked_line_feeds =
          window.line_feed &
          bits_below(static_cast<unsigned>(std::min<std::size_t>(available, kMarkedBytes)));
      state.marked_blanks_or_quotes = window.blank_or_quote;
      state.marked_begin = state.input_begin;
      shift = 0;
    }
    std::uint64_t line_feeds = state.marked_line_feeds >> shift;
    if (line_feeds != 0) {
      unsigned length = static_cast<unsigned>(__builtin_ctzll(line_feeds)) + 1;
      std::uint64_t in_line = bits_below(length);
      marks = {line_feeds & in_line, (state.marked_blanks_or_quotes >> shift) & in_line};
      marked = true;
      state.input_begin += length;
      return {start, length};
    }
  }
  marked = false;
  if (available < kMaxLineRead && !state.input_ended &&
      std::memchr(start, '\n', available) == nullptr) {
    refill(state, in);
    available = state.input_end;
    start = state.input.data();
  }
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
// page line. Each text is copied as kShortText or kMaxTextLength bytes, the
// line feed and the next text overwriting what lies past it: a copy of the
// text's own length, different from line to line, costs a branch
// mispredicted on most lines, where nearly all texts are short. The input
// block and each record's own text have room for the bytes read past a
// text, the output area for those written.
void write_group(SortState& state, std::FILE* out) {
  static_assert(sizeof LineRecord::own_text >= kMaxTextLength);
  static_assert(sizeof SortState::input >= kInputBlockSize + 2 + kMaxTextLength);  // after a "+ "
  static_assert(sizeof SortState::output >= kMaxGroupLines * (kMaxTextLength + 1) +
                                                sizeof "\\donewithpage" + kMaxPageNumberRead);
  char* at = state.output.data();
  for (std::size_t i = 0; i < state.count; ++i) {
    const LineRecord& record = *state.sorted[i].record;
    constexpr std::size_t kShortText = 48;
    if (record.text_length <= kShortText)
      std::memcpy(at, record.text, kShortText);
    else
      std::memcpy(at, record.text, kMaxTextLength);
    at += record.text_length;
    *at++ = '\n';
  }
  std::string_view page_line = "\\donewithpage";
  at = std::copy(page_line.begin(), page_line.end(), at);
  at = std::copy_n(state.page.data(), state.page_length, at);
  *at++ = '\n';
  std::size_t size = static_cast<std::size_t>(at - state.output.data());
  fwrite_unlocked(state.output.data(), 1, size, out);
  note_output_written(out, size);
}

// The first eight bytes of a key as one number that orders as the bytes do
// (missing bytes count as zero), so that most comparisons are one integer
// comparison. Keys with equal prefixes are compared in full. The mask is
// looked up, not chosen by a branch that key lengths would make hard to
// predict.
std::uint64_t key_prefix(const LineRecord& record) {
  static constexpr std::array<std::uint64_t, 9> kFirstBytes = [] {
    std::array<std::uint64_t, 9> masks{};
    for (std::size_t n = 0; n < 8; ++n)
      masks[n] = ~(~std::uint64_t{0} >> (8 * n));
    masks[8] = ~std::uint64_t{0};
    return masks;
  }();
  std::uint64_t prefix;
  std::memcpy(&prefix, record.key.data(), sizeof prefix);  // the key buffer is longer
  return be64toh(prefix) & kFirstBytes[std::min<std::size_t>(record.key_length, 8)];
}

// Where the entries of each byte value start once ordered by that byte,
// from how many there are of each (counts[b + 1] for byte b). The sums run
// over the bytes present only, from the lowest to the highest: keys are
// mostly letters, a few dozen of the 256 values. Below the lowest every
// start is 0 already, and no start above the highest is asked for.
void sum_counts(std::array<std::uint16_t, 257>& counts, unsigned lowest, unsigned highest) {
  unsigned sum = 0;  // counts[lowest], as no entry lies below the lowest byte
  for (std::size_t b = lowest + 1; b <= highest; ++b) {
    sum += counts[b];
    counts[b] = static_cast<std::uint16_t>(sum);
  }
}

// One stable counting pass: `from`'s entries into `to`, ordered by the byte
// of their prefix that `shift` brings to the bottom, keeping their order
// where that byte is equal; `start` from sum_counts.
void place_by_byte(const SortEntry* from, SortEntry* to, std::size_t count, int shift,
                   std::array<std::uint16_t, 257>& start) {
  for (std::size_t i = 0; i < count; ++i)
    to[start[from[i].prefix >> shift & 0xFF]++] = from[i];
}

// Orders the group's records by key, from their entries in input order in
// `sorted`; records with equal keys keep their input order, which is their
// order in the records array. Two counting passes, by the second key byte
// and then by the first, order them by their first two bytes and keep
// input order among equal ones; each run alike in both, mostly of one
// entry, is then sorted where needed. The passes cost no comparisons, whose
// outcome no processor can foresee; either way the cost grows as n log n,
// not as the n squared of inserting each line as it came, which was most of
// the run for groups of hundreds of lines.
void sort_group(SortState& state) {
  // Both passes' counts in one look at the entries.
  std::array<std::uint16_t, 257> by_second{}, by_first{};
  unsigned lowest_second = 255, lowest_first = 255, highest_second = 0, highest_first = 0;
  for (std::size_t i = 0; i < state.count; ++i) {
    unsigned second = state.sorted[i].prefix >> 48 & 0xFF, first = state.sorted[i].prefix >> 56;
    ++by_second[second + 1];
    ++by_first[first + 1];
    lowest_second = std::min(lowest_second, second);
    lowest_first = std::min(lowest_first, first);
    highest_second = std::max(highest_second, second);
    highest_first = std::max(highest_first, first);
  }
  sum_counts(by_second, lowest_second, highest_second);
  sum_counts(by_first, lowest_first, highest_first);
  place_by_byte(state.sorted.data(), state.half_sorted.data(), state.count, 48, by_second);
  place_by_byte(state.half_sorted.data(), state.sorted.data(), state.count, 56, by_first);

  // The record's place breaks ties, so an ordinary sort is stable here and
  // needs no memory of its own. string_view compares bytes as unsigned
  // values, as strcmp does.
  auto before = [](const SortEntry& a, const SortEntry& b) {
    if (a.prefix != b.prefix)
      return a.prefix < b.prefix;
    int order = a.record->key_view().compare(b.record->key_view());
    return order < 0 || (order == 0 && a.record < b.record);
  };
  // Only entries alike in their first two bytes can be out of order, and
  // most are in order already: a run of them is sorted where one of it
  // comes before the entry ahead of it.
  auto first_two = [](const SortEntry& entry) { return entry.prefix >> 48; };
  for (std::size_t i = 1; i < state.count; ++i) {
    if (!before(state.sorted[i], state.sorted[i - 1]))
      continue;
    std::size_t start = i - 1, end = i + 1;
    while (start > 0 && first_two(state.sorted[start - 1]) == first_two(state.sorted[i]))
      --start;
    while (end < state.count && first_two(state.sorted[end]) == first_two(state.sorted[i]))
      ++end;
    std::sort(state.sorted.begin() + start, state.sorted.begin() + end, before);
    i = end - 1;  // the entry after the run is in order with it
  }
}

}  // namespace

const char* fault_message(Fault fault) { return kFaults[static_cast<std::size_t>(fault)].message; }

int fault_status(Fault fault) { return kFaults[static_cast<std::size_t>(fault)].status; }

Fault parse_reference_line(std::string_view line, LineRecord& record) {
  // Only what one read can hold is looked at, so the text always fits.
  line = line.substr(0, kMaxLineRead);
  if (line.size() < 2 || line[1] != ' ')
    return Fault::missing_blank_after_plus;

  bool quoted = false;
  std::size_t blank = alpha_end(line, quoted);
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
    for (++at; at < line.size() && line[at] != ' '; ++at)
      key[key_length++] = lower_letter(line[at]);
    if (at == line.size())
      return Fault::missing_custom_space;
    if (at + 1 == line.size() || line[at + 1] != '$')
      return Fault::missing_custom_dollarsign;
  } else if (at < line.size() && line[at] == '\\') {
    at += 1;  // the control code
    if (at == line.size())
      return Fault::missing_control_code;
    at += 1;
    if (at == line.size() || line[at] != '{')
      return Fault::missing_left_brace;
    ++at;
    const void* brace = std::memchr(line.data() + at, '}', line.size() - at);
    if (brace == nullptr)
      return Fault::missing_right_brace;
    std::string_view braced = line.substr(at, static_cast<const char*>(brace) - line.data() - at);
    // Most keys hold no backslash, and each of their bytes is simply
    // replaced; a backslash is dropped, which costs a test at every byte.
    if (std::memchr(braced.data(), '\\', braced.size()) == nullptr) {
      for (char c : braced)
        key[key_length++] = kBracedKeyByte[static_cast<unsigned char>(c)];
    } else {
      for (char c : braced) {
        key[key_length] = kBracedKeyByte[static_cast<unsigned char>(c)];
        key_length += c != '\\';
      }
    }
  } else {
    return Fault::missing_backslash;
  }
  if (key_length > kMaxKeyLength)
    return Fault::key_too_long;
  record.key_length = static_cast<unsigned char>(key_length);

  // The text is the line after "+ " without its line feed, and without the
  // blanks of alpha: every one of them stands inside quotes, as the first
  // one outside ends alpha. Only then is the text copied.
  std::string_view text = line.substr(2);
  if (quoted) {
    std::size_t length = 0;
    for (char c : line.substr(2, blank - 2)) {
      if (c != ' ')
        record.own_text[length++] = c;
    }
    text = line.substr(blank);
    length = std::copy(text.begin(), text.end(), record.own_text.begin() + length) -
             record.own_text.begin();
    text = {record.own_text.data(), length};
  }
  // Only a line feed is dropped: a last line without one keeps its end.
  if (text.back() == '\n')
    text.remove_suffix(1);
  record.text = text.data();
  record.text_length = static_cast<unsigned char>(text.size());

  if (line.size() >= kMaxLineRead)
    return Fault::entry_too_long;
  return Fault::none;
}

namespace {

// The rest of a common line's record: its key's length, and its text, the
// line after "+ " without the line feed.
void finish_common_record(std::string_view line, unsigned key_length, LineRecord& record) {
  record.key_length = static_cast<unsigned char>(key_length);
  record.text = line.data() + 2;
  record.text_length = static_cast<unsigned char>(line.size() - 3);
}

// A custom key "$\\key $" from the blank after alpha, in a line of the
// common shape; as parse_common_line.
bool parse_common_custom_key(std::string_view line, const LineMarks& marks, unsigned blank,
                             LineRecord& record) {
  // The line feed ends the line, so "$" after a blank is not its last byte.
  if (line[blank + 2] != '\\')
    return false;
  unsigned key_start = blank + 3;
  // The key ends at the next blank; a double quote is one of its bytes,
  // which this shape leaves to the full parse.
  std::uint64_t key_ends = marks.blank_or_quote & ~bits_below(key_start);
  if (key_ends == 0)
    return false;
  auto key_end = static_cast<unsigned>(__builtin_ctzll(key_ends));
  unsigned key_length = key_end - key_start;
  if (line[key_end] != ' ' || line[key_end + 1] != '$' || key_length > kMaxKeyLength)
    return false;
  static_assert(kMaxKeyLength < kKeyBlockBytes && kKeyBlockBytes <= sizeof record.key);
  static_assert(sizeof SortState::input >= kInputBlockSize + kKeyBlockBytes);
  lower_custom_key_block(line.data() + key_start, record.key.data());
  finish_common_record(line, key_length, record);
  return true;
}

// The common shape of a line read with its marks: "+ ", alpha without a
// double quote, a blank, and either a control sequence "\\c{" and a key
// without a backslash up to "}", or a custom key "$\\key $" without a double
// quote; all before the line feed. Such a line is checked and its record
// built as parse_reference_line would; for any other line, which may hold a
// fault, this gives false, having built part of the record at most.
bool parse_common_line(std::string_view line, const LineMarks& marks, LineRecord& record) {
  if (line.size() < 2 || line[1] != ' ')
    return false;
  // Alpha ends at its first blank unless a double quote comes first.
  std::uint64_t alpha_ends = marks.blank_or_quote & ~bits_below(2);
  if (alpha_ends == 0)
    return false;
  auto blank = static_cast<unsigned>(__builtin_ctzll(alpha_ends));
  if (line[blank] != ' ')
    return false;
  // A tenth of the lines or so hold a custom key.
  if (line[blank + 1] == '$')
    return parse_common_custom_key(line, marks, blank, record);
  // The line feed ends the line, so a line of this shape holds at least
  // the "\\c{", a "}" and the line feed after the blank.
  unsigned key_start = blank + 4;
  if (key_start + 2 > line.size() || line[blank + 1] != '\\' || line[blank + 3] != '{')
    return false;
  // The key's block reaches past the key, and past the line when the key
  // is short: the bytes after the key are lowered too and ignored, and the
  // first "}" closes the key only if the line holds it.
  static_assert(kMaxKeyLength < kKeyBlockBytes && kKeyBlockBytes <= sizeof record.key);
  static_assert(sizeof SortState::input >= kInputBlockSize + kKeyBlockBytes);
  KeyBlockMarks key = lower_key_block(line.data() + key_start, record.key.data());
  if (key.right_brace == 0)
    return false;
  auto key_length = static_cast<unsigned>(__builtin_ctz(key.right_brace));
  if (key_start + key_length >= line.size() || key_length > kMaxKeyLength ||
      (key.backslash & bits_below(key_length)) != 0)
    return false;
  finish_common_record(line, key_length, record);
  return true;
}

}  // namespace

SortOutcome sort_references(SortState& state, std::FILE* in, std::FILE* out) {
  state.input_begin = state.input_end = 0;
  state.input_ended = state.read_failed = false;
  state.read_errno = 0;
  std::string_view line;
  LineMarks marks{};
  bool marked = false;
  auto read = [&]() __attribute__((always_inline)) {
    line = read_line(state, in, marks, marked);
    return !line.empty();
  };
  // Only the last line read, the one a failed read cut short, can be met
  // after the failure; it holds what was read, not what the line was, so
  // the failure is the fault. Checked only once a fault is found.
  auto fail = [&](Fault fault) {
    if (state.read_failed)
      return SortOutcome{Fault::read_error, {}, state.read_errno};
    return SortOutcome{fault, line, 0};
  };

  bool have_line = read();
  while (have_line) {
    if (line[0] != '!')
      return fail(Fault::missing_bang);
    std::string_view page = line.substr(1);
    if (page.size() > kMaxPageNumberRead)
      return fail(Fault::page_number_too_long);
    if (!page.empty() && page.back() == '\n')
      page.remove_suffix(1);
    state.page_length = std::copy(page.begin(), page.end(), state.page.begin()) -
                        state.page.begin();
    if (state.input_end - state.input_begin < kGroupReadRoom && !state.input_ended)
      refill(state, in);

    state.count = 0;
    while ((have_line = read()) && line[0] == '+') {
      // A 301st line is still checked in full first; it is parsed into a
      // spare record, as the group has no room for it.
      LineRecord spare;
      bool full = state.count == kMaxGroupLines;
      // cppcheck-suppress uninitvar ; spare is only written: the line is parsed into it
      LineRecord& record = *(full ? &spare : &state.records[state.count]);
      Fault fault = marked && parse_common_line(line, marks, record)
                        ? Fault::none
                        : parse_reference_line(line, record);
      if (fault == Fault::none && full)
        fault = Fault::too_many_lines;
      if (fault != Fault::none)
        return fail(fault);
      // Each record's entry for sort_group, made while its key is at hand.
      state.sorted[state.count] = {key_prefix(record), &record};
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
