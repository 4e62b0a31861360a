// An output that takes `room` bytes and then fails every write as a full
// disk does, for the tests and fuzz targets that check what a failed write
// leaves behind.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

struct LimitedOutput {
  std::string taken;
  std::size_t room;
};

inline ssize_t write_limited(void* cookie, const char* bytes, std::size_t count) {
  auto* output = static_cast<LimitedOutput*>(cookie);
  std::size_t fits = std::min(count, output->room - output->taken.size());
  output->taken.append(bytes, fits);
  if (fits == 0 && count > 0) {
    errno = ENOSPC;
    return -1;
  }
  return static_cast<ssize_t>(fits);
}

// An unbuffered stream onto `output`, so that each write of the program
// meets the limit at once.
inline std::FILE* open_limited(LimitedOutput& output) {
  std::FILE* out = fopencookie(&output, "w", {nullptr, write_limited, nullptr, nullptr});
  if (out == nullptr)
    std::abort();
  std::setvbuf(out, nullptr, _IONBF, 0);
  return out;
}
