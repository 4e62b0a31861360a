#include "command_line.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "mode_change.h"

namespace {

// The library release this program's version line has always named; the
// program itself does not link the library.
constexpr const char* kLibraryVersion = "kpathsea version 6.3.2";

int argument_count(const char* name, std::FILE* err) {
  std::fprintf(err, "%s: Need exactly two arguments.\nTry `%s --help' for more information.\n",
               name, name);
  return 1;
}

int help(const char* name, std::FILE* out) {
  std::fprintf(out,
               "Usage: %s MODE FILE\n"
               "  Print octal permissions of FILE as modified by MODE on standard output.\n"
               "  MODE is a subset of the symbolic permissions accepted by chmod.\n"
               "  Use MODE = to obtain the unchanged permissions.\n"
               "\n"
               "--help      display this help and exit\n"
               "--version   output version information and exit\n"
               "\n"
               "Email problem reports to <texsuite-bugs@example.org>.\n",
               name);
  return 0;
}

int version(const char* name, std::FILE* out) {
  std::fprintf(out,
               "%s (%s)\n"
               "Copyright 2026 the texsuite authors.\n"
               "There is NO warranty, to the extent permitted by law.\n"
               "You may redistribute copies of %s under the terms\n"
               "of the licence that comes with its sources.\n"
               "Primary author of %s: the texsuite authors.\n",
               name, kLibraryVersion, name, name);
  return 0;
}

}  // namespace

int run_command_line(int argc, char** argv, std::FILE* out, std::FILE* err) {
  // A process started with an empty argument vector still gets a name to print.
  const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "modecalc";

  if (argc < 2)
    return argument_count(name, err);
  if (std::strcmp(argv[1], "--help") == 0)
    return help(name, out);
  if (std::strcmp(argv[1], "--version") == 0)
    return version(name, out);
  if (argc != 3)
    return argument_count(name, err);

  // The mode is judged before the file is looked at.
  ModeChange change = parse_mode(argv[1]);
  if (change.error != ModeError::none) {
    std::fprintf(err, "%s: %s\n", name, mode_error_message(change.error));
    return 1;
  }

  const char* file = argv[2];
  struct stat status;
  if (stat(file, &status) != 0) {
    // The line perror would write after the program name: the file name
    // and a colon unless the name is empty, then the reason.
    const char* reason = std::strerror(errno);
    if (*file != '\0')
      std::fprintf(err, "%s: %s: %s\n", name, file, reason);
    else
      std::fprintf(err, "%s: %s\n", name, reason);
    return 1;
  }

  std::fprintf(out, "%o\n", apply_mode_change(change, status.st_mode));
  return 0;
}
