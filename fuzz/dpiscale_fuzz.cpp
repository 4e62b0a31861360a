// dpiscale's command line on an argument vector made from arbitrary bytes:
// the bytes split at each NUL are the arguments after the program name.
// Besides crashes it checks that a printed run is one line (one more field
// than blanks, one line feed at the end), that a refused run prints nothing,
// and that output failing part of the way is the start of the whole line.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"

namespace {

void require(bool condition) {
  if (!condition)
    std::abort();
}

struct Run {
  RunResult result;
  std::string text;
  bool failed;
};

// Runs the command line with its output in `capacity` bytes of memory (all
// it needs when capacity is 0).
Run run(std::vector<char*>& argv, std::size_t capacity) {
  char* buffer = nullptr;
  std::size_t length = 0;
  std::vector<char> fixed(capacity);
  std::FILE* out = capacity == 0 ? open_memstream(&buffer, &length)
                                 : fmemopen(fixed.data(), fixed.size(), "w");
  // A memory stream of fixed size fails on the write past its end only when
  // it is unbuffered.
  if (capacity != 0)
    std::setvbuf(out, nullptr, _IONBF, 0);
  Run r{run_command_line(static_cast<int>(argv.size()), argv.data(), out), {}, false};
  r.failed = std::ferror(out) != 0;
  if (capacity == 0) {
    std::fclose(out);
    r.text.assign(buffer, length);
    std::free(buffer);
  } else {
    // The output holds no NUL, and the memory stream may end what it kept
    // with one.
    std::fclose(out);
    r.text.assign(fixed.data(), strnlen(fixed.data(), fixed.size()));
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The arguments, each ended by a NUL (the last one by the end of the data).
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<char*> argv;
  char name[] = "dpiscale";
  argv.push_back(name);
  if (size > 0) {
    for (std::size_t at = 0; at <= text.size();) {
      // cppcheck-suppress stlOutOfBounds ; text[text.size()] is the string's closing NUL
      argv.push_back(&text[at]);
      // cppcheck-suppress stlOutOfBounds ; as above
      at += std::strlen(&text[at]) + 1;
    }
  }

  Run whole = run(argv, 0);
  require(!whole.failed);
  if (whole.result.outcome != RunOutcome::printed) {
    require(whole.text.empty());
    return 0;
  }
  // One line: fields separated by single blanks, a line feed at the end.
  require(!whole.text.empty() && whole.text.back() == '\n');
  require(whole.text.find('\n') == whole.text.size() - 1);
  require(whole.text.find("  ") == std::string::npos && whole.text[0] != ' ');

  // Output that fails part of the way: what was written is the start of the
  // line, and the failure is there to be reported.
  std::size_t capacity = 1 + size % whole.text.size();
  if (capacity < whole.text.size()) {
    Run cut = run(argv, capacity);
    require(cut.result.outcome == RunOutcome::printed && cut.failed);
    require(whole.text.compare(0, cut.text.size(), cut.text) == 0);
  }
  return 0;
}
