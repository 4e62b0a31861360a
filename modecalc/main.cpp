// modecalc: print in octal the permissions of a file as a symbolic mode
// would leave them, without changing the file.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mode_change.h"
#include "output.h"

namespace {

constexpr const char* kProgram = "modecalc";

// The library release this program's version line has always named; the
// program itself does not link the library.
constexpr const char* kLibraryVersion = "kpathsea version 6.3.2";

[[noreturn]] void argument_count_and_exit(const char* name) {
  std::fprintf(stderr, "%s: Need exactly two arguments.\nTry `%s --help' for more information.\n",
               name, name);
  std::exit(1);
}

[[noreturn]] void help_and_exit(const char* name) {
  std::printf(
      "Usage: %s MODE FILE\n"
      "  Print octal permissions of FILE as modified by MODE on standard output.\n"
      "  MODE is a subset of the symbolic permissions accepted by chmod.\n"
      "  Use MODE = to obtain the unchanged permissions.\n"
      "\n"
      "--help      display this help and exit\n"
      "--version   output version information and exit\n"
      "\n",
      name);
  std::puts("Email problem reports to <texsuite-bugs@example.org>.");
  exit_after_output(kProgram, 0);
}

[[noreturn]] void version_and_exit(const char* name) {
  std::printf("%s (%s)\n", name, kLibraryVersion);
  std::puts("Copyright 2026 the texsuite authors.");
  std::puts("There is NO warranty, to the extent permitted by law.");
  std::printf("You may redistribute copies of %s under the terms\n", name);
  std::puts("of the licence that comes with its sources.");
  std::printf("Primary author of %s: the texsuite authors.\n", name);
  exit_after_output(kProgram, 0);
}

}  // namespace

int main(int argc, char** argv) {
  // A process started with an empty argument vector still gets a name to print.
  const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : kProgram;

  if (argc < 2)
    argument_count_and_exit(name);
  if (std::strcmp(argv[1], "--help") == 0)
    help_and_exit(name);
  if (std::strcmp(argv[1], "--version") == 0)
    version_and_exit(name);
  if (argc != 3)
    argument_count_and_exit(name);

  // The mode is judged before the file is looked at.
  ModeChange change = parse_mode(argv[1]);
  if (change.error != ModeError::none) {
    std::fprintf(stderr, "%s: %s\n", name, mode_error_message(change.error));
    return 1;
  }

  const char* file = argv[2];
  struct stat status;
  if (stat(file, &status) != 0) {
    int reason = errno;
    std::fprintf(stderr, "%s: ", name);
    errno = reason;
    std::perror(file);
    return 1;
  }

  std::printf("%o\n", apply_mode_change(change, status.st_mode));
  exit_after_output(kProgram, 0);
}
