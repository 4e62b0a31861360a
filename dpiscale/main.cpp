// dpiscale: magnification steps to resolutions in dots per inch, and back.

#include <cctype>
#include <cstdio>
#include <vector>

#include "magnification.h"
#include "output.h"
#include "report.h"

namespace {

constexpr const char* kProgram = "dpiscale";

// An option group begins with a minus sign not followed by a digit; "-5" is
// a negative magstep.
bool is_option_group(const char* arg) {
  return arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1]));
}

}  // namespace

int main(int argc, char** argv) {
  ScaleSettings settings;
  int arg = 1;
  for (; arg < argc && is_option_group(argv[arg]); ++arg) {
    for (const char* letter = argv[arg] + 1; *letter != '\0'; ++letter) {
      if (*letter == 'r') {
        settings.reverse_mode = true;
        continue;
      }
      if (*letter != 'R')
        report_fatal("%s: %c invalid option\n", kProgram, *letter);
      // The value follows in the same argument or is the next one, whatever
      // it looks like; either way it ends the group.
      if (letter[1] != '\0')
        settings.base_resolution = parse_size(letter + 1);
      else if (arg + 1 < argc)
        settings.base_resolution = parse_size(argv[++arg]);
      else
        report_fatal("%s: %c invalid option\n", kProgram, 'R');
      break;
    }
  }
  if (arg == argc) {
    report_message("dpiscale (glyphkit) version 1.8\n");
    report_fatal("Usage: %s [-r] [-Rdpi] size . . .\n", kProgram);
  }

  // Every size is checked before anything is printed, so a bad one leaves
  // no partial line behind.
  std::vector<ScaleResult> results;
  for (int size = arg; size < argc; ++size) {
    std::optional<ScaleResult> result = scale(parse_size(argv[size]), settings);
    if (!result)
      report_fatal("%s: invalid size %s\n", kProgram, argv[size]);
    results.push_back(*result);
  }
  for (std::size_t i = 0; i < results.size(); ++i)
    write_result(stdout, results[i], i + 1 == results.size() ? '\n' : ' ');
  exit_after_output(kProgram, 0);
}
