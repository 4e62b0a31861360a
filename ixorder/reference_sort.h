// Sorting the reference lines of each page group by their keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <string_view>

// A line is read as a 100-byte buffer filled by one fgets call would hold
// it: at most 99 bytes, a line feed included.
inline constexpr std::size_t kLineBufferSize = 100;
inline constexpr std::size_t kMaxLineRead = kLineBufferSize - 1;
inline constexpr std::size_t kMaxKeyLength = 29;
inline constexpr std::size_t kMaxGroupLines = 300;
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

// One stored reference line. Lengths are kept beside the bytes, so a NUL
// byte in the input is an ordinary character.
struct LineRecord {
  std::array<char, kMaxKeyLength> key;
  std::array<char, kLineBufferSize> text;
  unsigned char key_length;
  unsigned char text_length;

  std::string_view key_view() const { return {key.data(), key_length}; }
  std::string_view text_view() const { return {text.data(), text_length}; }
};

// Checks a reference line as read (starting with '+'; bytes past 99 are
// ignored, as a read never holds them) and builds its key and output text
// into `record`. Every check but the group size is made here, in the order
// the faults take precedence.
Fault parse_reference_line(std::string_view line, LineRecord& record);

// The whole state of a run, in fixed areas: one group's records, their
// order, the line buffer and the page number.
struct SortState {
  std::array<LineRecord, kMaxGroupLines> records;
  std::array<const LineRecord*, kMaxGroupLines> sorted;
  std::size_t count = 0;
  std::array<char, kLineBufferSize> line;
  std::size_t line_length = 0;
  std::array<char, kMaxPageNumberRead> page;
  std::size_t page_length = 0;

  std::string_view line_view() const { return {line.data(), line_length}; }
};

struct SortOutcome {
  Fault fault;
  std::string_view line;  // the offending line as read, in the state's buffer
  int read_errno;         // for Fault::read_error
};

// Reads page groups from `in` and writes each sorted group and its closing
// page line to `out`. Stops at the first fault: the groups before it are
// written, the group in progress is not. Once a write to `out` has failed
// nothing is read any more: the outcome is then Fault::write_error.
SortOutcome sort_references(SortState& state, std::FILE* in, std::FILE* out);
