#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int finish_output(const char* program, int status) {
  errno = 0;
  bool failed = std::fflush(stdout) != 0;
  int reason = errno;
  failed = failed || std::ferror(stdout);
  if (!failed)
    return status;
  // An earlier failed write leaves the error flag but not always errno.
  if (reason == 0)
    reason = EIO;
  std::fprintf(stderr, "%s: write error: %s\n", program, std::strerror(reason));
  return status == 0 ? 1 : status;
}

void exit_after_output(const char* program, int status) {
  status = finish_output(program, status);
  std::exit(status);
}
