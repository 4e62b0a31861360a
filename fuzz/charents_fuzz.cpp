// Fuzz target of the entity filter, for all three builds.
//
// Input: byte 0 picks the build (byte % 3) and a small read size
// (1 + byte / 3 % 16); byte 1 sets how much of the output a full output
// stream takes (byte / 256 of it); the rest is standard input.
//
// Properties besides crashes:
// - the output is the same whatever the read size, so an entity or a
//   two-byte character split between reads is converted alike;
// - when the output cannot take everything, the failure is reported and
//   what did reach the output is the start of the full output.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "entity_filter.h"
#include "limited_output.h"

namespace {

// The whole output of one conversion of the memory file `input`.
std::string convert_all(Variant variant, int input, std::size_t read_size) {
  lseek(input, 0, SEEK_SET);
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  if (out == nullptr)
    std::abort();
  ConvertResult result = convert(variant, input, out, read_size);
  if (result.read_error != 0 || result.write_error != 0 || std::fflush(out) != 0)
    std::abort();
  std::fclose(out);
  std::string all(buffer, size);
  std::free(buffer);
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2)
    return 0;
  Variant variant = static_cast<Variant>(data[0] % 3);
  std::size_t small_read = 1 + data[0] / 3 % 16;
  unsigned share = data[1];

  int input = memfd_create("charents_fuzz", 0);
  if (input < 0)
    std::abort();
  std::size_t text_size = size - 2;
  if (text_size > 0 && write(input, data + 2, text_size) != static_cast<ssize_t>(text_size))
    std::abort();

  std::string whole = convert_all(variant, input, kDefaultReadSize);
  if (convert_all(variant, input, small_read) != whole)
    std::abort();

  // An output that fills up part way.
  std::size_t room = whole.size() * share / 256;
  if (room > 0) {
    LimitedOutput limited{{}, room};
    std::FILE* out = open_limited(limited);
    lseek(input, 0, SEEK_SET);
    ConvertResult result = convert(variant, input, out, small_read);
    if (result.read_error != 0 || (result.write_error == 0 && !std::ferror(out)))
      std::abort();
    std::fclose(out);
    if (whole.compare(0, room, limited.taken) != 0)
      std::abort();
  }
  close(input);
  return 0;
}
