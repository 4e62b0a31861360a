#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "failing_input.h"
#include "reference_sort.h"
#include "tests/line_by_line.h"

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

// The output, then the fault message and the offending line, if any. With
// `then_fail`, reading fails after the input.
std::string run(std::string input, bool then_fail = false) {
  auto state = std::make_unique<SortState>();
  std::string_view rest = input;
  std::FILE* in = then_fail ? open_failing_after(rest) : fmemopen(input.data(), input.size(), "rb");
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  SortOutcome outcome = sort_references(*state, in, out);
  std::fclose(out);
  std::fclose(in);
  std::string result = std::string(buffer, size) + fault_message(outcome.fault) + "|" +
                       std::string(outcome.line);
  if (outcome.fault == Fault::read_error)
    result += std::strerror(outcome.read_errno);
  std::free(buffer);
  return result;
}

std::string reference_line(std::string_view key) {
  return "+ a \\\\{" + std::string(key) + "} t\n";
}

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
  EXPECT_EQ(parse("+ "), "missing blank after alpha");  // a last line, alpha empty
  EXPECT_EQ(parse("+ a "), "missing backslash");
  EXPECT_EQ(parse("+ a \\\n"), "missing left brace");  // the line feed is the control code
  EXPECT_EQ(parse("+ a $"), "missing custom backlash");
  EXPECT_EQ(parse("+ a $\\name "), "missing custom dollarsign");
  EXPECT_EQ(parse("+ a $\\name" + std::string(30, 'x') + "\n"), "missing custom space");
  // An over-long line is checked as read, cut at 99 bytes.
  EXPECT_EQ(parse("+ a \\\\{k" + std::string(92, 'x')), "missing right brace");
  EXPECT_EQ(parse("+ a \\\\{k" + std::string(91, 'x') + "}"), "missing right brace");  // 100th byte
  // A quote just before the blank that ends alpha opens a quoted part.
  EXPECT_EQ(parse("+ a\" \\\\{k}\n"), "missing blank after alpha");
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

// Every byte as a key character, in both key forms: only A to Z change case;
// in braces '\\' is dropped and '_' becomes a space.
TEST(ReferenceLine, EveryByteInAKey) {
  for (int b = 0; b < 256; ++b) {
    char c = static_cast<char>(b);
    std::string lowered(1, b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : c);
    if (c != '}' && c != '\n') {
      std::string expected = c == '\\' ? "" : c == '_' ? " " : lowered;
      EXPECT_EQ(parse("+ a \\\\{" + std::string(1, c) + "}\n").substr(0, expected.size() + 1),
                expected + "|")
          << "byte " << b;
    }
    if (c != ' ') {
      EXPECT_EQ(parse("+ a $\\" + std::string(1, c) + " $\n").substr(0, 2), lowered + "|")
          << "byte " << b;
    }
  }
}

// Every byte in a key, as a whole run sorts it: the group comes out in the
// order of each byte as a key holds it (its lower case, a blank for '_'),
// ties in input order.
TEST(Groups, EveryByteInAKey) {
  std::string input = "!1\n";
  std::vector<std::pair<int, std::string>> lines;  // key byte, text
  for (int b = 255; b >= 0; --b) {
    char c = static_cast<char>(b);
    if (c == '}' || c == '\n' || c == '\\')
      continue;
    std::string text = "a \\\\{" + std::string(1, c) + "z}";
    int key = b == '_' ? ' ' : b >= 'A' && b <= 'Z' ? b + 32 : b;
    input += "+ " + text + "\n";
    lines.emplace_back(key, text);
  }
  std::stable_sort(lines.begin(), lines.end(), [](auto& x, auto& y) { return x.first < y.first; });
  std::string expected;
  for (const auto& [key, text] : lines)
    expected += text + "\n";
  EXPECT_EQ(run(input), expected + "\\donewithpage1\n|");
}

TEST(Groups, StableOrderAndLimits) {
  EXPECT_EQ(
      run("!\n+ 1 \\\\{ab} t\n+ 2 \\\\{a_b} t\n+ 3 \\\\{AB} t\n+ 4 \\\\{a} t\n+ 5 \\\\{Ab} t"),
      "4 \\\\{a} t\n2 \\\\{a_b} t\n1 \\\\{ab} t\n3 \\\\{AB} t\n5 \\\\{Ab} t\n\\donewithpage\n|");
  std::string group = "!1\n";
  for (int i = 0; i < 300; ++i)
    group += reference_line("k");
  EXPECT_EQ(run(group + "+ a \\\\{k\n"),
            "missing right brace|+ a \\\\{k\n");  // checked before the count

  EXPECT_EQ(run("!1234567890\n"), "\\donewithpage1234567890\n|");
  EXPECT_EQ(run("!12345678901"), "\\donewithpage12345678901\n|");  // no line feed: 11 fit
  EXPECT_EQ(run("!1\n!" + std::string(200, '9')),
            "\\donewithpage1\npage number too long|!" + std::string(98, '9'));
  // Keys compare as unsigned bytes.
  EXPECT_EQ(run("!\n+ 1 \\\\{\xC4} t\n+ 2 $\\\x80 $\n+ 3 \\\\{z} t\n"),
            "3 \\\\{z} t\n2 $\\\x80 $\n1 \\\\{\xC4} t\n\\donewithpage\n|");
}

// A line ends at a line feed or at the end of input; a carriage return is an
// ordinary character, counted in the limits and kept in the output.
TEST(Groups, EveryLineEnd) {
  for (std::string end : {"\n", "\r\n", ""}) {
    std::string inner = end.empty() ? "\n" : end;  // the form of lines that are not last
    std::string cr = end == "\r\n" ? "\r" : "";
    EXPECT_EQ(run("!1" + inner + "+ a \\\\{k} t" + end),
              "a \\\\{k} t" + cr + "\n\\donewithpage1" + cr + "\n|");
    std::string page(10 - cr.size(), '9');
    EXPECT_EQ(run("!" + page + end), "\\donewithpage" + page + cr + "\n|");
    std::string page11 = "!9" + page + end;
    if (end.empty())
      page11 += "9";  // without a line feed 11 characters still fit
    EXPECT_EQ(run("!1\n" + page11), "\\donewithpage1\npage number too long|" + page11);
    EXPECT_EQ(run("!1\n+ a $\\Gamma" + end), "missing custom space|+ a $\\Gamma" + end);

    std::string text = std::string(98 - 10 - end.size(), 'x') + " \\\\{k} t";
    EXPECT_EQ(run("!1\n+ " + text + end), text + cr + "\n\\donewithpage1\n|");
    EXPECT_EQ(run("!1\n+ x" + text + end), "entry too long|+ x" + text + end);
  }
}

// Nothing of a group is left for the next: not its lines, count or page.
TEST(Groups, NothingCarriesOver) {
  std::string full = "!1234567890\n";
  for (int i = 0; i < 300; ++i)
    full += reference_line("k");
  std::string output = run(full + full + "!\n!2\n+ b \\\\{j} u\n");
  EXPECT_EQ(output.substr(output.size() - 40), "\\donewithpage\nb \\\\{j} u\n\\donewithpage2\n|");
  EXPECT_EQ(output.size(), 2 * (300 * 10 + 24) + 40);
}

// A failed read is met where the lines first need a byte past it: the
// groups read whole before it are written; a line cut short by it is the
// read error, whatever it holds.
TEST(Groups, ReadFailure) {
  std::string group1 = "!1\n+ a \\\\{k} t\n";
  EXPECT_EQ(run(group1 + "!2\n", true),
            "a \\\\{k} t\n\\donewithpage1\nread error|Input/output error");
  EXPECT_EQ(run(group1 + "!2", true), "read error|Input/output error");
  EXPECT_EQ(run(group1 + "+ b \\\\{j} u", true), "read error|Input/output error");
  EXPECT_EQ(run(group1 + "+ b", true), "read error|Input/output error");
  // 99 bytes fill a read: the failure is not met yet.
  EXPECT_EQ(run(group1 + "!" + std::string(98, '9'), true),
            "a \\\\{k} t\n\\donewithpage1\npage number too long|!" + std::string(98, '9'));
  EXPECT_EQ(run("!" + std::string(98, '9'), true),
            "page number too long|!" + std::string(98, '9'));  // as the first line
  // A line with its line feed is whole, long or short.
  std::string long_line = std::string(70, 'x') + "\n";
  EXPECT_EQ(run(group1 + long_line, true),
            "a \\\\{k} t\n\\donewithpage1\nmissing '!'|" + long_line);
  EXPECT_EQ(run("", true), "read error|Input/output error");
}

// The group's order against the plain one: each line put after every line
// whose key is equal or smaller, as it comes. Generated groups of up to 300
// lines, with few distinct key bytes so that equal keys, keys that are
// prefixes of others and keys alike in their first eight bytes abound, and
// lines of every length, so that groups lie across the blocks input is
// read in.
TEST(Groups, SameOrderAsInsertion) {
  std::mt19937 random(14);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::string bytes("aAb_\\\x80\xFF\0", 8);
  std::string input, expected;
  for (int page = 0; page < 120; ++page) {
    input += "!" + std::to_string(page) + "\n";
    std::vector<std::pair<std::string, std::string>> group;  // key, text
    std::size_t lines = page < 8 ? 300 : 1 + pick(300);
    while (group.size() < lines) {
      std::string name(pick(4) == 0 ? pick(30) : 6 + pick(5), 'a');
      for (char& c : name)
        c = bytes[pick(page % 2 ? 3 : bytes.size())];
      std::string alpha = std::to_string(group.size()) + std::string(pick(57), 'x');
      std::string line = pick(3) == 0 ? "+ " + alpha + " $\\" + name + " $\n"
                                      : "+ " + alpha + " \\\\{" + name + "} t\n";
      LineRecord record{};
      if (parse_reference_line(line, record) != Fault::none)
        continue;  // a key longer than 29 bytes
      input += line;
      auto at = group.end();
      while (at != group.begin() && std::prev(at)->first > record.key_view())
        --at;
      group.insert(at, {std::string(record.key_view()), std::string(record.text_view())});
    }
    for (const auto& [key, text] : group)
      expected += text + "\n";
    expected += "\\donewithpage" + std::to_string(page) + "\n";
  }
  ASSERT_GT(input.size(), 4 * kInputBlockSize);
  std::string output = run(input);
  ASSERT_EQ(output.size(), expected.size() + 1);
  EXPECT_TRUE(output == expected + "|");  // too long to show
}

// The run against the plain one (output, fault and offending line) on
// lines of the common shapes (braced keys and custom keys, whose '_' stays
// as it is, as '0' tells), of every length around the 64 bytes looked at
// at once and past the 99 a read holds, with keys around their limit. Half
// have one byte changed into one that shapes a line; after them may come a
// line holding bytes that no line may borrow from the next. Last, input
// ending without a line feed after blocks whose bytes lie behind it.
TEST(Groups, SameAsLineByLine) {
  std::mt19937 random(64);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::string shaping("  \"\\{}$\n_A\x80", 11);
  for (int round = 0; round < 4000; ++round) {
    std::string input = "!7\n";
    for (std::size_t lines = 1 + pick(4); lines > 0; --lines) {
      std::string key(pick(34), 'k');
      for (char& c : key)
        c = "jJk_0"[pick(5)];
      std::string alpha(1 + pick(60), 'x');
      std::string line = pick(3) == 0 ? "+ " + alpha + " $\\" + key + " $ \\]\n"
                                      : "+ " + alpha + " \\\\{" + key + "} \\]\n";
      if (pick(2) == 0)
        line[pick(line.size())] = shaping[pick(shaping.size())];
      input += line;
    }
    if (pick(2) == 0)
      input += "+ }\"{ \\\\{}}\n!8\n";
    PlainRun expected = sort_line_by_line(input);
    ASSERT_EQ(run(input), expected.output + fault_message(expected.fault) + "|" + expected.line)
        << input;
  }
  // Lines alike in their first bytes to the common shape, each sorted
  // with one whose key lies between the keys it might be given.
  for (std::string line : {"+ \\\\{k} \\\\{j} t\n", "+ a \\\n{k} t\n",  "+ a \\\\{\n}",
                           "+ a \\\\{}\n",          "+ a \\\\{k}\n",    "+ a  \\\\{k}\n",
                           "+ a $\\k$\n",           "+ a $\\k \n",      "+ a $k $\n",
                           "+ a $\\k\"j $\n",       "+ a $\\ $\n",      "+ a $\\k $",
                           "+ a $\\k  $\n",         "+ a $\\\n $\n",    "+ a $\n",
                           "+ \\a $k $\n",          "+ a $k\\j $\n",    "+ a $\\k Y\n",
                           "+ a Y\\k $\n",          "+ a$ \\\\{a} $\n", "+ a $Qk $\n"}) {
    std::string input = "!1\n+ c \\\\{jj}\n" + line;
    PlainRun expected = sort_line_by_line(input);
    EXPECT_EQ(run(input), expected.output + fault_message(expected.fault) + "|" + expected.line)
        << line;
  }
  // Keys alike up to a byte that only its case sets apart from the other
  // key's, at every place the 16-byte steps of lowering may miss.
  for (std::size_t alike : {1, 15, 16, 17, 28}) {
    std::string same(alike, 'k');
    for (std::string open : {" $\\", " \\\\{"}) {
      std::string close = open == " $\\" ? " $\n" : "} t\n";
      std::string input = "!1\n+ 1" + open + same + "J" + close + "+ 2" + open + same + "i" + close;
      PlainRun expected = sort_line_by_line(input);
      EXPECT_EQ(run(input), expected.output + fault_message(expected.fault) + "|" + expected.line)
          << input;
    }
  }
  std::string input;
  for (int page = 0; input.size() < 3 * kInputBlockSize; ++page) {
    input += "!" + std::to_string(page) + "\n";
    for (int i = 0; i < 200; ++i)
      input += reference_line(std::string(pick(20), 'k'));
  }
  for (std::string last : {"+ a \\\\{k} t", "+ a \\\\{k", "+ a"}) {
    PlainRun expected = sort_line_by_line(input + last);
    EXPECT_TRUE(run(input + last) ==
                expected.output + fault_message(expected.fault) + "|" + expected.line)
        << last;
  }
}

}  // namespace
