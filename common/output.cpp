#include "output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void use_large_output_buffer() {
  if (isatty(STDOUT_FILENO))
    return;
  static char buffer[128 * 1024];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

int finish_output(const char* program, int status) {
  // A flush after a failed write tries the buffer again, which gives the
  // reason afresh even when errno was overwritten since.
  errno = 0;
  bool failed = std::fflush(stdout) != 0;
  int reason = errno;
  failed = failed || output_failed(stdout);
  if (!failed)
    return status;
  if (reason == 0)
    reason = EIO;
  std::fprintf(stderr, "%s: write error: %s\n", program, std::strerror(reason));
  return status == 0 ? 1 : status;
}

void exit_after_output(const char* program, int status) {
  status = finish_output(program, status);
  std::exit(status);
}
