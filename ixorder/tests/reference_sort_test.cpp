#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "reference_sort.h"

using namespace std::literals;

namespace {

// "fault" or "key|text" for one reference line.
std::string parse(std::string_view line) {
  LineRecord record{};
  Fault fault = parse_reference_line(line, record);
  if (fault != Fault::none)
    return fault_message(fault);
  return std::string(record.key_view()) + "|" + std::string(record.text_view());
}

// The output, then the fault message and the offending line, if any.
std::string run(std::string input) {
  auto state = std::make_unique<SortState>();
  std::FILE* in = fmemopen(input.data(), input.size(), "rb");
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  SortOutcome outcome = sort_references(*state, in, out);
  std::fclose(out);
  std::fclose(in);
  std::string result = std::string(buffer, size) + fault_message(outcome.fault) + "|" + std::string(outcome.line);
  std::free(buffer);
  return result;
}

std::string reference_line(std::string_view key) { return "+ a \\\\{" + std::string(key) + "} t\n"; }

TEST(ReferenceLine, KeysAndTexts) {
  EXPECT_EQ(parse("+ x \\\\{\\TeX_\\\\}{q}\n"), "tex |x \\\\{\\TeX_\\\\}{q}");
  EXPECT_EQ(parse("+ c $\\Ga_\\Q\xC4 $ z\n"), "ga_\\q\xC4|c $\\Ga_\\Q\xC4 $ z");
  EXPECT_EQ(parse("+ \"a\"b\" c\" \\\\{k}\n"), "k|\"a\"b\"c\" \\\\{k}");  // spaces in quotes go
  EXPECT_EQ(parse("+  \\\\{k} t\n"), "k| \\\\{k} t");
  EXPECT_EQ(parse("+ e \\\\{}\n"), "|e \\\\{}");
  EXPECT_EQ(parse("+ e $\\ $\n"), "|e $\\ $");
  EXPECT_EQ(parse("+ n \\\\{a\0b}\n"sv), "a\0b|n \\\\{a\0b}"sv);
}

TEST(ReferenceLine, WhichFaultComesFirst) {
  EXPECT_EQ(parse("+"), "missing blank after +");
  EXPECT_EQ(parse("+ a "), "missing backslash");
  EXPECT_EQ(parse("+ a \\\n"), "missing left brace");  // the line feed is the control code
  EXPECT_EQ(parse("+ a $"), "missing custom backlash");
  EXPECT_EQ(parse("+ a $\\name "), "missing custom dollarsign");
  EXPECT_EQ(parse("+ a $\\name" + std::string(30, 'x') + "\n"), "missing custom space");
  // An over-long line is checked as read, cut at 99 bytes.
  EXPECT_EQ(parse("+ a \\\\{k" + std::string(92, 'x')), "missing right brace");
}

TEST(ReferenceLine, LimitsOnBothSides) {
  std::string key29(29, 'k');
  EXPECT_EQ(parse(reference_line("\\\\" + key29 + "\\")), key29 + "|a \\\\{\\\\" + key29 + "\\} t");
  EXPECT_EQ(parse(reference_line(key29 + "K")), "key too long");
  EXPECT_EQ(parse("+ a $\\" + key29 + "K $\n"), "key too long");

  std::string line98 = reference_line("k").insert(3, 98 - reference_line("k").size(), 'x');
  EXPECT_EQ(parse(line98), "k|" + line98.substr(2, 95));
  EXPECT_EQ(parse(std::string(line98).insert(3, "x")), "entry too long");
  EXPECT_EQ(parse(line98.substr(0, 97) + "xy"), "entry too long");  // 99 without a line feed
}

TEST(Groups, StableOrderAndLimits) {
  EXPECT_EQ(run("!\n+ 1 \\\\{ab} t\n+ 2 \\\\{a_b} t\n+ 3 \\\\{AB} t\n+ 4 \\\\{a} t\n+ 5 \\\\{Ab} t"),
            "4 \\\\{a} t\n2 \\\\{a_b} t\n1 \\\\{ab} t\n3 \\\\{AB} t\n5 \\\\{Ab} t\n\\donewithpage\n|");
  std::string group = "!1\n";
  for (int i = 0; i < 300; ++i)
    group += reference_line("k");
  EXPECT_EQ(run(group + "+ a \\\\{k\n"), "missing right brace|+ a \\\\{k\n");  // checked before the count

  EXPECT_EQ(run("!1234567890\n"), "\\donewithpage1234567890\n|");
  EXPECT_EQ(run("!12345678901"), "\\donewithpage12345678901\n|");  // no line feed: 11 fit
  EXPECT_EQ(run("!1\n!" + std::string(200, '9')), "\\donewithpage1\npage number too long|!" + std::string(98, '9'));
}

}  // namespace
