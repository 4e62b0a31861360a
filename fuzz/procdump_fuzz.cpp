// procdump's dumper on arbitrary file contents, read from memory and dumped
// into memory. Besides crashes, it checks what the word count and the dump
// must show for the bytes given.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "ctp_dump.h"

namespace {

void check(bool condition) {
  if (!condition)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty memory stream still needs a buffer to point at.
  static char empty[1];
  void* bytes = size == 0 ? static_cast<void*>(empty) : const_cast<std::uint8_t*>(data);
  std::FILE* in = fmemopen(bytes, size, "rb");
  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* out = open_memstream(&text, &length);
  if (in == nullptr || out == nullptr)
    std::abort();

  DumpResult result = dump_ctp(in, out);
  std::fclose(in);
  std::fclose(out);
  std::string_view dump(text, length);

  // Every word counted was started; all but a failed last one were whole.
  std::uint64_t words = static_cast<std::uint64_t>(result.words_read);
  switch (result.error) {
    case DumpError::none:
      check(words >= 7 && words * 4 <= size);
      check(dump.find("\nnumber words read    : ") != std::string_view::npos);
      break;
    case DumpError::unexpected_end:
      check(words >= 1 && (words - 1) * 4 <= size && size < words * 4);
      break;
    case DumpError::first_octet_too_big:
      check(words >= 1 && (words - 1) * 4 < size && data[(words - 1) * 4] > 127);
      break;
    case DumpError::too_many_tables:
    case DumpError::too_many_states:
      check(words == 7);
      break;
    case DumpError::read_failed:
    case DumpError::write_failed:
      check(false);  // memory streams do not fail
      break;
  }
  check(dump.empty() || dump.back() == '\n');
  std::free(text);
  return 0;
}
