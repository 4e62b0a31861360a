#include "report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// A failed write to standard error has nowhere to be reported; it is ignored.

void report_fatal(const char* format, ...) {  // NOLINT(cert-dcl50-cpp): printf's own form
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::exit(1);
}

void report_message(const char* format, ...) {  // NOLINT(cert-dcl50-cpp): printf's own form
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::fflush(stderr);
}
