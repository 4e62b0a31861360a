// ixorder's core on arbitrary standard input. Besides crashes it checks:
// - the run gives the output, fault and offending line of the plainest run
//   (each line read and parsed on its own);
// - each written group is in key order (every written line, given back its
//   "+ ", parses again to the key it was sorted by);
// - a run that ends without a fault wrote one line for every line it read;
// - with an output that fills up half way, the run stops with a write error,
//   having written a prefix of the full output and read no further than the
//   full run did.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "limited_output.h"
#include "reference_sort.h"
#include "tests/line_by_line.h"

namespace {

void check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "ixorder_fuzz: %s\n", what);
    std::abort();
  }
}

struct Run {
  SortOutcome outcome;
  std::string output;
  long consumed;  // input bytes read
};

// With limit 0 the output goes to memory of any size; otherwise to an
// unbuffered stream whose writes fail past `limit` bytes.
Run run(SortState& state, std::string& input, std::size_t limit) {
  std::FILE* in = fmemopen(input.data(), input.size(), "rb");
  char* buffer = nullptr;
  std::size_t size = 0;
  LimitedOutput sink{{}, limit};
  std::FILE* out = limit == 0 ? open_memstream(&buffer, &size) : open_limited(sink);
  Run result{sort_references(state, in, out), {}, std::ftell(in)};
  std::fclose(out);
  result.output = limit == 0 ? std::string(buffer, size) : sink.taken;
  std::free(buffer);
  std::fclose(in);
  return result;
}

void check_order(std::string_view output) {
  std::string previous;
  bool first = true;
  auto record = std::make_unique<LineRecord>();
  while (!output.empty()) {
    std::size_t end = output.find('\n');
    check(end != std::string_view::npos, "output line without a line feed");
    std::string_view line = output.substr(0, end);
    output.remove_prefix(end + 1);
    if (line.starts_with("\\donewithpage")) {
      first = true;
      continue;
    }
    // A last input line without a line feed was one byte shorter, so only
    // the length check may differ; the key is built before it.
    Fault fault = parse_reference_line("+ " + std::string(line) + "\n", *record);
    check(fault == Fault::none || fault == Fault::entry_too_long, "written line does not parse");
    std::string key(record->key_view());
    check(first || previous <= key, "group out of key order");
    previous = key;
    first = false;
  }
}

std::size_t count_lines(std::string_view text) {
  std::size_t lines = 0;
  for (char c : text)
    lines += c == '\n';
  return lines + (!text.empty() && text.back() != '\n');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;  // a memory file of no bytes cannot be opened
  static SortState state;
  std::string input(reinterpret_cast<const char*>(data), size);

  Run full = run(state, input, 0);
  check(full.outcome.fault != Fault::write_error && full.outcome.fault != Fault::read_error,
        "memory output or input failed");
  PlainRun plain = sort_line_by_line(input);
  check(full.output == plain.output && full.outcome.fault == plain.fault &&
            full.outcome.line == plain.line,
        "differs from the line-by-line run");
  check_order(full.output);
  if (full.outcome.fault == Fault::none)
    check(count_lines(full.output) == count_lines(input), "lines lost or added");

  if (full.output.size() >= 2) {
    Run cut = run(state, input, full.output.size() / 2);
    check(cut.outcome.fault == Fault::write_error, "failed write not reported");
    check(full.output.starts_with(cut.output), "output before the failed write differs");
    check(cut.consumed <= full.consumed, "read on after a failed write");
  }
  return 0;
}
