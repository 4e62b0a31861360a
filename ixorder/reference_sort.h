// Sorting the reference lines of each page group by their keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

// A line is read as a 100-byte buffer filled by one fgets call would hold
// it: at most 99 bytes, a line feed included.
inline constexpr std::size_t kLineBufferSize = 100;
inline constexpr std::size_t kMaxLineRead = kLineBufferSize - 1;
inline constexpr std::size_t kMaxKeyLength = 29;
inline constexpr std::size_t kMaxGroupLines = 300;
// Input is read in blocks of this size.
inline constexpr std::size_t kInputBlockSize = 128 * 1024;
// What a group may read, its 301st line and the line after it included: the
// block holds this much ahead when a group starts, so that the group's lines
// stay where they are until it is written.
inline constexpr std::size_t kGroupReadRoom = (kMaxGroupLines + 2) * kLineBufferSize;
// The longest text a group may hold: that of a 98-byte line without its
// "+ " and line feed (a 99-byte line is too long).
inline constexpr std::size_t kMaxTextLength = kMaxLineRead - 3;
// Characters after the '!' of a page line, its line feed included.
inline constexpr std::size_t kMaxPageNumberRead = 11;

// Each fault has its own exit status, 255 down to 243, except that
// missing_custom_backslash and too_many_lines share 245.
enum class Fault {
  none,
  missing_bang,
  page_number_too_long,
  missing_blank_after_plus,
  missing_blank_after_alpha,
  missing_backslash,
  missing_control_code,
  missing_left_brace,
  missing_right_brace,
  key_too_long,
  entry_too_long,
  too_many_lines,
  missing_custom_backslash,
  missing_custom_space,
  missing_custom_dollarsign,
  read_error,   // standard input failed; not a grammar fault
  write_error,  // a write to the output failed; the run stops there
};

// The message shown before "!" and the offending line.
const char* fault_message(Fault fault);
int fault_status(Fault fault);

// One reference line, checked. Lengths are kept beside the bytes, so a NUL
// byte in the input is an ordinary character. The text is left in the line
// given to parse_reference_line, unless blanks had to be taken out of it.
struct LineRecord {
  std::array<char, kLineBufferSize> key;  // room for any key a line holds
  unsigned char key_length;
  unsigned char text_length;
  const char* text;
  std::array<char, kLineBufferSize> own_text;  // the text with its blanks left out

  std::string_view key_view() const { return {key.data(), key_length}; }
  std::string_view text_view() const { return {text, text_length}; }
};

// Checks a reference line as read (starting with '+'; bytes past 99 are
// ignored, as a read never holds them) and builds its key and output text
// into `record`; its text is valid as long as `line` is. Every check but the
// group size is made here, in the order the faults take precedence.
Fault parse_reference_line(std::string_view line, LineRecord& record);

// A record's place in the sorted order, with the start of its key (see
// sort_group).
struct SortEntry {
  std::uint64_t prefix;
  const LineRecord* record;
};

// The whole state of a run, in fixed areas: one group's records in input
// order, their sorted order, the page number and the input read ahead.
struct SortState {
  std::array<LineRecord, kMaxGroupLines> records;
  std::array<SortEntry, kMaxGroupLines> half_sorted;  // by the second key byte only
  std::array<SortEntry, kMaxGroupLines> sorted;
  std::size_t count = 0;
  std::array<char, kMaxPageNumberRead> page;
  std::size_t page_length = 0;
  // A sorted group as it is written: every text, then the page line.
  std::array<char, kMaxGroupLines * kLineBufferSize + 32> output;
  // The block input is read into, then room for reading a text of any
  // length, a line's marked bytes or a key's whole block, from any line in
  // it (see write_group, read_line and parse_common_line).
  std::array<char, kInputBlockSize + kLineBufferSize> input;
  std::size_t input_begin = 0;  // the unread part of `input`
  std::size_t input_end = 0;
  bool input_ended = false;
  int read_errno = 0;        // why reading stopped, when it failed
  bool read_failed = false;  // the lines have come to the failure
  // The marks of the bytes last marked at once, from `marked_begin` in
  // `input`: a line that ends among them needs no marking of its own. No
  // line feed is marked once the input has moved.
  std::uint64_t marked_line_feeds = 0;
  std::uint64_t marked_blanks_or_quotes = 0;
  std::size_t marked_begin = 0;
};

struct SortOutcome {
  Fault fault;
  std::string_view line;  // the offending line as read, in the state's input
  int read_errno;         // for Fault::read_error
};

// Reads page groups from `in` and writes each sorted group and its closing
// page line to `out`. Stops at the first fault: the groups before it are
// written, the group in progress is not. A line that a failed read cut
// short gives Fault::read_error, whatever it holds. Once a write to `out`
// has failed nothing is read any more: the outcome is then
// Fault::write_error.
SortOutcome sort_references(SortState& state, std::FILE* in, std::FILE* out);
