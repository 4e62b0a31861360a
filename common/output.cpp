#include "output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int first_write_errno = 0;

}  // namespace

void note_output_error(std::FILE* stream) {
  if (stream == stdout && first_write_errno == 0)
    first_write_errno = errno;
}

void use_large_output_buffer() {
  if (isatty(STDOUT_FILENO))
    return;
  static char buffer[128 * 1024];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

int finish_output(const char* program, int status) {
  // What is left in the buffer is tried once more; when nothing was left,
  // the reason kept from the first failed write is given.
  errno = 0;
  bool flush_failed = std::fflush(stdout) != 0;
  int reason = flush_failed ? errno : 0;
  if (!flush_failed && !output_failed(stdout))
    return status;
  if (reason == 0)
    reason = first_write_errno;
  if (reason == 0)
    reason = EIO;
  std::fprintf(stderr, "%s: write error: %s\n", program, std::strerror(reason));
  return status == 0 ? 1 : status;
}

void exit_after_output(const char* program, int status) {
  status = finish_output(program, status);
  std::exit(status);
}
