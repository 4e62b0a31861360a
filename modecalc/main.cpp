// modecalc: print in octal the permissions of a file as a symbolic mode
// would leave them, without changing the file.

#include <cstdio>

#include "command_line.h"
#include "output.h"

int main(int argc, char** argv) {
  // A buffer of its own spares the C library's allocation and its look at
  // the output on the first write: start-up is most of a run's time.
  use_large_output_buffer();
  int status = run_command_line(argc, argv, stdout, stderr);
  // Standard output is flushed here, so a lost result or help text turns a
  // 0 status into 1 with "modecalc: write error: <reason>".
  return finish_output("modecalc", status);
}
