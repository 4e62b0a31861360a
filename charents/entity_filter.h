// The entity filter shared by the three builds: it copies its input,
// replacing character entities (&C1-4a3b;, &U-00e9;, ...) by 0x7F-delimited
// groups and, in the two-byte builds, wrapping every two-byte character.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "output.h"

enum class Variant {
  plain,      // entities only
  shift_jis,  // lead bytes 0x81..0x9F and 0xE0..0xEF
  big5,       // lead bytes 0xA1..0xFE
};

// The build's fixed program name, as its messages name it.
const char* program_name(Variant variant);

// The name and version written into the macro definition at the start of
// every output.
std::string_view banner(Variant variant);

// Whether `byte` starts a two-byte character in this build.
bool is_lead_byte(Variant variant, unsigned char byte);

// Reads and writes of 128 KiB (kOutputBufferSize): half the system calls
// of 64 KiB, which shows when the output goes into a pipe.
inline constexpr std::size_t kDefaultReadSize = std::size_t{1} << 17;

struct ConvertResult {
  int read_error;   // errno of a failed read, or 0 at the end of the input
  int write_error;  // errno of a failed write, where the conversion stopped
  bool no_memory;   // no room for the buffers: nothing was read or written
};

// Writes the macro definition, then the converted bytes read from the file
// descriptor `input` up to its end. Each read takes what is there (at most
// `read_size` bytes), so a pipe is converted as it arrives. After a failed
// read everything read before it has been converted and written. A failed
// write stops the conversion: nothing more could reach the output. Errors
// still in the stream's own buffer are left on `out`.
ConvertResult convert(Variant variant, int input, std::FILE* out,
                      std::size_t read_size = kDefaultReadSize);
