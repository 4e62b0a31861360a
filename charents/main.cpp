// charents, charents-sjis, charents-big5: standard input to standard output
// with character entities (and, in the two-byte builds, two-byte characters)
// turned into 0x7F-delimited groups. The build defines CHARENTS_VARIANT.

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "entity_filter.h"
#include "output.h"

#ifndef CHARENTS_VARIANT
#error "CHARENTS_VARIANT must name the build: plain, shift_jis or big5"
#endif

namespace {
constexpr Variant kVariant = Variant::CHARENTS_VARIANT;
}  // namespace

// Command-line arguments are ignored: there are no options.
int main() {
  const char* program = program_name(kVariant);
  ConvertResult result = convert(kVariant, STDIN_FILENO, stdout);
  if (result.no_memory) {
    std::fprintf(stderr, "%s: out of memory\n", program);
    return 1;
  }
  if (result.write_error != 0) {
    // The stream dropped the bytes that failed, so a final flush could no
    // longer tell why: the reason is the one the failed write gave.
    std::fprintf(stderr, "%s: write error: %s\n", program, std::strerror(result.write_error));
    return 1;
  }
  if (result.read_error != 0) {
    // The output so far is kept, but a truncated conversion is no success.
    std::fprintf(stderr, "%s: read error: %s\n", program, std::strerror(result.read_error));
    exit_after_output(program, 1);
  }
  exit_after_output(program, 0);
}
