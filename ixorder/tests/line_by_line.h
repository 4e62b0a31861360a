// The plainest run there is, to hold a real run against: lines cut as one
// fgets call with a 100-byte buffer cuts them, each parsed on its own by
// parse_reference_line, each group stably sorted by key.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reference_sort.h"

struct PlainRun {
  std::string output;
  Fault fault = Fault::none;
  std::string line;  // the offending line
};

inline PlainRun sort_line_by_line(std::string_view input) {
  PlainRun run;
  auto next_line = [&input] {
    std::string_view line = input.substr(0, kMaxLineRead);
    std::size_t line_feed = line.find('\n');
    line = line.substr(0, line_feed == std::string_view::npos ? line.size() : line_feed + 1);
    input.remove_prefix(line.size());
    return line;
  };
  auto fail = [&run](Fault fault, std::string_view line) {
    run.fault = fault;
    run.line = line;
    return run;
  };
  auto record = std::make_unique<LineRecord>();
  std::string_view line = next_line();
  while (!line.empty()) {
    if (line[0] != '!')
      return fail(Fault::missing_bang, line);
    std::string_view page = line.substr(1);
    if (page.size() > kMaxPageNumberRead)
      return fail(Fault::page_number_too_long, line);
    if (page.ends_with('\n'))
      page.remove_suffix(1);
    std::vector<std::pair<std::string, std::string>> group;  // key, text
    while (!(line = next_line()).empty() && line[0] == '+') {
      Fault fault = parse_reference_line(line, *record);
      if (fault == Fault::none && group.size() == kMaxGroupLines)
        fault = Fault::too_many_lines;
      if (fault != Fault::none)
        return fail(fault, line);
      group.emplace_back(record->key_view(), record->text_view());
    }
    std::stable_sort(group.begin(), group.end(),
                     [](auto& a, auto& b) { return a.first < b.first; });
    for (const auto& entry : group)
      run.output += entry.second + "\n";
    run.output += "\\donewithpage" + std::string(page) + "\n";
  }
  return run;
}
