// dpiscale: magnification steps to resolutions in dots per inch, and back.

#include "command_line.h"
#include "output.h"
#include "report.h"

namespace {

constexpr const char* kProgram = "dpiscale";

}  // namespace

int main(int argc, char** argv) {
  // A buffer of its own spares the C library's allocation and its look at
  // the output on the first write: start-up is most of a run's time.
  use_large_output_buffer();
  RunResult result = run_command_line(argc, argv, stdout);
  switch (result.outcome) {
    case RunOutcome::printed:
      break;
    case RunOutcome::no_size:
      report_message("dpiscale (glyphkit) version 1.8\n");
      report_fatal("Usage: %s [-r] [-Rdpi] size . . .\n", kProgram);
    case RunOutcome::invalid_option:
      report_fatal("%s: %c invalid option\n", kProgram, result.letter);
    case RunOutcome::invalid_size:
      report_fatal("%s: invalid size %s\n", kProgram, result.size);
  }
  exit_after_output(kProgram, 0);
}
