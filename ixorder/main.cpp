// ixorder: sort the reference lines of every page group on standard input
// by their keys and write each group back, closed by its page line.

#include <cstdio>
#include <cstring>

#include "output.h"
#include "reference_sort.h"

namespace {

constexpr const char* kProgram = "ixorder";

}  // namespace

int main(int argc, char** argv) {
  // A filter with no options: an argument is most likely a file name meant
  // as input, which must not leave the run waiting on the terminal.
  if (argc > 1) {
    std::fprintf(stderr, "%s: unexpected argument '%s'\nUsage: %s <REFERENCES >SORTED\n", kProgram,
                 argv[1], kProgram);
    return 1;
  }

  use_large_output_buffer();
  static SortState state;
  SortOutcome outcome = sort_references(state, stdin, stdout);
  // The groups written so far go out before the message, so that the two
  // keep their order when they share a file. A failed write is reported
  // here, with its reason.
  int status = finish_output(kProgram, fault_status(outcome.fault));
  if (outcome.fault == Fault::read_error) {
    std::fprintf(stderr, "%s: read error: %s\n", kProgram, std::strerror(outcome.read_errno));
  } else if (outcome.fault != Fault::none && outcome.fault != Fault::write_error) {
    std::fprintf(stderr, "%s!\n", fault_message(outcome.fault));
    std::fwrite(outcome.line.data(), 1, outcome.line.size(), stderr);
  }
  return status;
}
