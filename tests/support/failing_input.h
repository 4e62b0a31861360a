// An input that gives its bytes and then fails every read as a broken disk
// does, for the tests that check what a failed read leaves behind.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

inline ssize_t read_then_fail(void* cookie, char* data, std::size_t size) {
  auto* rest = static_cast<std::string_view*>(cookie);
  if (rest->empty()) {
    errno = EIO;
    return -1;
  }
  std::size_t taken = rest->copy(data, size);
  rest->remove_prefix(taken);
  return static_cast<ssize_t>(taken);
}

// A stream that reads `rest`, which it consumes, then fails.
inline std::FILE* open_failing_after(std::string_view& rest) {
  std::FILE* in = fopencookie(&rest, "r", {read_then_fail, nullptr, nullptr, nullptr});
  if (in == nullptr)
    std::abort();
  return in;
}
