#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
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
  static char buffer[kOutputBufferSize];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

void widen_output_pipe() {
  // A pipe of the kernel's usual 64 KiB takes a full buffer in two halves,
  // the writer waiting for the reader in between; one of 1 MiB takes
  // several buffers while the reader is busy. The size is only asked for:
  // a pipe may stay as it is, and the output is the same either way.
  constexpr int kPipeSize = 1024 * 1024;
  // errno may still hold the reason of a failed write (note_output_error).
  int saved_errno = errno;
  struct stat status;
  if (fstat(STDOUT_FILENO, &status) == 0 && S_ISFIFO(status.st_mode)) {
    int size = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
    if (size >= 0 && size < kPipeSize)
      fcntl(STDOUT_FILENO, F_SETPIPE_SZ, kPipeSize);
  }
  errno = saved_errno;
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
