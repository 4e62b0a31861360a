// strtally: list the strings of a string pool file with their numbers.

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "descriptors.h"
#include "kpathsea.h"
#include "output.h"
#include "pool_listing.h"
#include "printversion.h"

namespace {

constexpr const char* kProgram = "strtally";

constexpr const char* kHelpLines[] = {
    "Usage: strtally [OPTION]... POOLFILE[.pool]",
    "  Display the string number of each string in POOLFILE.",
    "",
    "-help       display this help and exit",
    "-version    output version information and exit",
};

[[noreturn]] void usage_hint_and_exit(const char* name) {
  std::fprintf(stderr, "Try `%s --help' for more information.\n", name);
  std::exit(1);
}

[[noreturn]] void help_and_exit() {
  for (const char* line : kHelpLines)
    std::puts(line);
  std::puts("");
  std::puts("Email problem reports to <texsuite-bugs@example.org>.");
  exit_after_output(kProgram, 0);
}

const char* argument_at(int argc, char** argv, int n) {
  if (n < argc)
    return argv[n];
  std::fprintf(stderr, "%s: Oops; not enough arguments.\n", argv[0]);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  ensure_standard_descriptors();
  use_large_output_buffer();
  kpse_set_program_name(argv[0], kProgram);

  static const option kOptions[] = {
      {"help", no_argument, nullptr, 0},
      {"version", no_argument, nullptr, 0},
      {nullptr, 0, nullptr, 0},
  };
  // Options are answered in command-line order; the first one ends the run.
  for (;;) {
    int index = 0;
    int got = getopt_long_only(argc, argv, "", kOptions, &index);
    if (got == -1)
      break;
    if (got == '?')
      usage_hint_and_exit(kProgram);
    if (std::strcmp(kOptions[index].name, "help") == 0)
      help_and_exit();
    printversionandexit("This is Strtally, Version 3.0", nullptr, "the texsuite authors", nullptr);
  }
  if (optind + 1 != argc) {
    std::fprintf(stderr, "%s%s\n", kProgram, ": Need exactly one file argument.");
    usage_hint_and_exit(kProgram);
  }

  // The name is opened as given (with ".pool" added when it has no suffix);
  // no path search is made. xfopen reports a failure and exits.
  // Both live until exit, as the listing never returns here.
  static const char* pool_name = extend_filename(argument_at(argc, argv, optind), "pool");
  static std::FILE* pool = xfopen(pool_name, "rb");

  ListingResult result = write_listing(pool, stdout);
  int status = 0;
  if (result.error == PoolError::read_failed) {
    std::fprintf(stderr, "%s: %s\n", pool_error_message(result.error),
                 std::strerror(result.read_error));
    status = 1;
  } else if (result.error != PoolError::none) {
    std::fprintf(stderr, "%s\n", pool_error_message(result.error));
    status = 1;
  }
  if (result.write_error != 0) {
    // The stream has dropped the bytes that failed, so a final flush could
    // no longer tell why: the reason is the one the failed write gave.
    std::fprintf(stderr, "%s: write error: %s\n", kProgram, std::strerror(result.write_error));
    std::exit(1);
  }
  exit_after_output(kProgram, status);
}
