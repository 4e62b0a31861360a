// The command line of dpiscale: option groups, then sizes, and the one
// output line.
#pragma once

#include <cstdio>

// How a run ends. Only `printed` wrote anything; the caller turns the others
// into their messages and status 1.
enum class RunOutcome {
  printed,         // the results went to the output, on one line
  no_size,         // no size after the options: version and usage lines
  invalid_option,  // an option letter other than r and R, or R without a value
  invalid_size,    // a size without a finite result that fits an int
};

struct RunResult {
  RunOutcome outcome;
  char letter = '\0';          // invalid_option: the offending letter
  const char* size = nullptr;  // invalid_size: the size as typed
};

// Reads the arguments after argv[0] and writes the results to `out`. Every
// size is checked before anything is written, so a refused one leaves no
// partial line behind. Writing stops at the first failed write, which
// output_failed(out) then tells.
RunResult run_command_line(int argc, char** argv, std::FILE* out);
