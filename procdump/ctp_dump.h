// The readable dump of a compiled translation process file.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// The file is a sequence of big-endian 32-bit words whose first octet is at
// most 127: a 7-word header, the table lengths and entries, then the state
// lengths and entries (instructions).
constexpr int kMaxTables = 99;
constexpr int kMaxStates = 99;
constexpr int kNameWidth = 19;

enum class DumpError {
  none,
  unexpected_end,       // the layout calls for a word past the end
  first_octet_too_big,  // a word starting with an octet above 127
  too_many_tables,
  too_many_states,
  read_failed,   // the input reported an error; see DumpResult
  write_failed,  // the output reported an error; the dump stopped
};

// The message for an error, without the leading name and the closing full
// stop. For read_failed, `read_errno` supplies the reason.
std::string dump_error_message(DumpError error, int read_errno = 0);

struct DumpResult {
  DumpError error;
  std::int64_t words_read;  // word reads started, a failed one included
  int read_errno;           // errno of a read_failed error
  int write_errno;          // errno of a failed write to the output, or 0
};

// The 19-character name field of an instruction's opcode (0..127). Opcodes
// past the named ones show as "UNKNOWN_OPCODE_<decimal>", blank-filled.
std::string_view opcode_name(unsigned opcode);

// Reads the layout from `in` and writes the dump to `out`. Stops at the
// first error, after writing every line that came before it; words after
// the last state entry are neither read nor counted.
DumpResult dump_ctp(std::FILE* in, std::FILE* out);
