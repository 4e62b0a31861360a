#include "descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {
bool found_closed[3] = {};
}

void ensure_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    // open returns the lowest free descriptor, which is this one.
    int mode = fd == STDIN_FILENO ? O_WRONLY : O_RDONLY;
    if (open("/dev/null", mode) != fd)
      _exit(127);  // nothing to report on, and nothing safe to open
    found_closed[fd] = true;
  }
}

bool standard_descriptor_was_closed(int fd) { return fd >= 0 && fd <= 2 && found_closed[fd]; }
