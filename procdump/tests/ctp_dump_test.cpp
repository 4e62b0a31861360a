#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "ctp_dump.h"

namespace {

using namespace std::string_literals;

std::string words(std::initializer_list<std::uint32_t> values) {
  std::string bytes;
  for (std::uint32_t v : values)
    for (int shift = 24; shift >= 0; shift -= 8)
      bytes += static_cast<char>(v >> shift & 0xFF);
  return bytes;
}

struct Dump {
  DumpResult result;
  std::string text;
  long input_left;  // bytes of the input not consumed
};

Dump dump(std::string input) {
  std::FILE* in = input.empty() ? std::fopen("/dev/null", "rb")
                                : fmemopen(input.data(), input.size(), "rb");
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  DumpResult result = dump_ctp(in, out);
  long left = static_cast<long>(input.size()) - std::ftell(in);
  std::fclose(out);
  std::fclose(in);
  Dump d{result, std::string(buffer, size), left};
  std::free(buffer);
  return d;
}

std::string words(const std::vector<std::uint32_t>& values) {
  std::string bytes;
  for (std::uint32_t v : values)
    bytes += words({v});
  return bytes;
}

std::string header(int length, int tables, int states) {
  char text[400];
  std::snprintf(text, sizeof text,
                "ctp_length     : %3x(%3d)\nreal_ctp_length: %3x(%3d)\n"
                "ctp_input      :   1(  1)\nctp_output     :   2(  2)\n"
                "ctp_no_tables  : %3x(%3d)\nctp_room_tables:   0(  0)\n"
                "ctp_no_states  : %3x(%3d)\nctp_room_states:   0(  0)\n\n",
                length, length, length - 7, length - 7, tables, tables, states, states);
  return text;
}

TEST(Dump, TableEntriesMatchPrintfAtEveryWidth) {
  const std::vector<std::uint32_t> values = {0,   9,   15,  16,   99,        100,
                                             255, 256, 999, 4096, 0x7fffffff};
  std::string input = words({0, 1, 2, 1, 0, 0, 0, static_cast<std::uint32_t>(values.size())});
  std::string expected = header(0, 1, 0) + "Table  0( 0):   b( 11)entries\n\n";
  for (std::size_t e = 0; e < values.size(); ++e) {
    input += words({values[e]});
    char line[100];
    std::snprintf(line, sizeof line, "Table %2x(%2d), entry %3x(%3d): %2x(%3d)\n", 0, 0,
                  static_cast<int>(e), static_cast<int>(e), values[e], static_cast<int>(values[e]));
    expected += line;
  }
  expected += "\n\nfile length should be:   0(  0)\nnumber words read    :  13( 19)\n";
  EXPECT_EQ(dump(input + "trailing").text, expected);
}

TEST(Dump, StateEntriesSplitIntoNameAndArgument) {
  Dump d = dump(words({0, 1, 2, 0, 0, 1, 0, 7, 0x0300'0041, 0x1F, 0x20, 0x2100'007E, 0x7F,
                       0x2500'0080, 0x7FFF'FFFF}) +
                "unread");
  EXPECT_EQ(d.result.error, DumpError::none);
  EXPECT_EQ(d.text, header(0, 0, 1) +
                        "State  0( 0):   7(  7) entries\n\n"
                        "State  0( 0), entry   0(  0): XLT_RIGHT_CHAR      41( 65,`A')\n"
                        "State  0( 0), entry   1(  1):                     1f( 31)\n"
                        "State  0( 0), entry   2(  2):                     20( 32,` ')\n"
                        "State  0( 0), entry   3(  3): XLT_GOTO_NO_ADVANCE 7e(126,`~')\n"
                        "State  0( 0), entry   4(  4):                     7f(127)\n"
                        "State  0( 0), entry   5(  5): UNKNOWN_OPCODE_37   80(128)\n"
                        "State  0( 0), entry   6(  6): UNKNOWN_OPCODE_127  ffffff(16777215)\n"
                        "\nfile length should be:   0(  0)\nnumber words read    :   f( 15)\n");
  EXPECT_EQ(d.input_left, 6);
}

TEST(Dump, EveryOpcodeHasItsNameInA19CharacterField) {
  // Four names a line, in columns, as in the table they check.
  // clang-format off
  const char* const names[] = {
      "",                 "XLT_RIGHT_OUTPUT", "XLT_RIGHT_NUM",       "XLT_RIGHT_CHAR",
      "XLT_RIGHT_LCHAR",  "XLT_RIGHT_SOME",   "XLT_PBACK_OUTPUT",    "XLT_PBACK_NUM",
      "XLT_PBACK_CHAR",   "XLT_PBACK_LCHAR",  "XLT_PBACK_SOME",      "XLT_ADD",
      "XLT_SUB",          "XLT_MULT",         "XLT_DIV",             "XLT_MOD",
      "XLT_LOOKUP",       "XLT_PUSH_NUM",     "XLT_PUSH_CHAR",       "XLT_PUSH_LCHAR",
      "XLT_STATE_CHANGE", "XLT_STATE_PUSH",   "XLT_STATE_POP",       "XLT_LEFT_START",
      "XLT_LEFT_RETURN",  "XLT_LEFT_BACKUP",  "XLT_GOTO",            "XLT_GOTO_NE",
      "XLT_GOTO_EQ",      "XLT_GOTO_LT",      "XLT_GOTO_LE",         "XLT_GOTO_GT",
      "XLT_GOTO_GE",      "XLT_GOTO_NO_ADVANCE", "XLT_GOTO_BEG",     "XLT_GOTO_END",
      "XLT_STOP",         "UNKNOWN_OPCODE_37",
  };
  // clang-format on
  for (unsigned opcode = 0; opcode < std::size(names); ++opcode) {
    std::string field = names[opcode];
    field.resize(19, ' ');
    EXPECT_EQ(opcode_name(opcode), field) << "opcode " << opcode;
    // The same field inside a dumped instruction.
    Dump d = dump(words({0, 1, 2, 0, 0, 1, 0, 1, opcode << 24 | 0x100}));
    EXPECT_NE(d.text.find("entry   0(  0): " + field + " 100(256)\n"), std::string::npos) << opcode;
  }
}

// Tables and states of many lengths, their numbers and entries at every
// width: the whole dump, several times the size of the output buffer, must
// equal what the formats give through printf.
TEST(Dump, LargeDumpMatchesPrintf) {
  constexpr int kSections = 99;
  std::vector<std::uint32_t> layout = {0, 1, 2, kSections, 0, kSections, 0};
  std::string expected = header(0, kSections, kSections);
  char line[200];
  std::uint32_t seed = 12345;
  auto next_word = [&] {
    seed = seed * 1103515245 + 12345;
    std::uint32_t w = seed >> 1;
    return w >> (seed % 31);  // every width, from 0 up to 31 bits
  };
  // Entry numbers up to 70000 cross every digit count of both forms.
  auto length_of = [](int section) {
    return section == 3 ? 70000 : section % 7 == 3 ? 4099 : section % 5;
  };
  for (int pass = 0; pass < 2; ++pass) {
    const bool tables = pass == 0;
    for (int i = 0; i < kSections; ++i) {
      layout.push_back(static_cast<std::uint32_t>(length_of(i)));
      std::snprintf(line, sizeof line,
                    tables ? "Table %2x(%2d): %3x(%3d)entries\n"
                           : "State %2x(%2d): %3x(%3d) entries\n",
                    i, i, length_of(i), length_of(i));
      expected += line;
    }
    expected += "\n";
    for (int i = 0; i < kSections; ++i) {
      for (int e = 0; e < length_of(i); ++e) {
        std::uint32_t w = next_word();
        layout.push_back(w);
        int a = static_cast<int>(w & 0xFFFFFF);
        if (tables)
          std::snprintf(line, sizeof line, "Table %2x(%2d), entry %3x(%3d): %2x(%3d)\n", i, i, e, e,
                        w, static_cast<int>(w));
        else if (a >= 0x20 && a <= 0x7E)
          std::snprintf(line, sizeof line, "State %2x(%2d), entry %3x(%3d): %s %2x(%3d,`%c')\n", i,
                        i, e, e, std::string(opcode_name(w >> 24)).c_str(), a, a, a);
        else
          std::snprintf(line, sizeof line, "State %2x(%2d), entry %3x(%3d): %s %2x(%3d)\n", i, i, e,
                        e, std::string(opcode_name(w >> 24)).c_str(), a, a);
        expected += line;
      }
    }
    if (tables)
      expected += "\n";
  }
  std::snprintf(line, sizeof line,
                "\nfile length should be:   0(  0)\nnumber words read    : %3zx(%3zu)\n",
                layout.size(), layout.size());
  expected += line;
  Dump d = dump(words(layout));
  EXPECT_EQ(d.result.error, DumpError::none);
  ASSERT_GT(d.text.size(), std::size_t{1} << 20);
  EXPECT_TRUE(d.text == expected);  // too long to print a difference
}

TEST(Dump, LimitsAreTestedAfterTheHeaderTablesFirst) {
  std::string zeros;
  for (int i = 0; i < 2 * 99; ++i)
    zeros += words({0});
  Dump most = dump(words({0, 1, 2, 99, 0, 99, 0}) + zeros);
  EXPECT_EQ(most.result.error, DumpError::none);
  EXPECT_EQ(most.result.words_read, 7 + 2 * 99);
  EXPECT_NE(most.text.find("Table 62(98):   0(  0)entries\n\n\nState  0( 0)"), std::string::npos);
  EXPECT_NE(most.text.find("State 62(98):   0(  0) entries\n\n\nfile"), std::string::npos);

  EXPECT_EQ(dump(words({0, 1, 2, 100, 0, 0, 0})).text, header(0, 100, 0));
  EXPECT_EQ(dump(words({0, 1, 2, 100, 0, 100, 0})).result.error, DumpError::too_many_tables);
  Dump states = dump(words({0, 1, 2, 99, 0, 100, 0}));
  EXPECT_EQ(states.result.error, DumpError::too_many_states);
  EXPECT_EQ(states.result.words_read, 7);
}

TEST(Dump, BadWordsStopTheDumpAfterTheLinesBefore) {
  Dump high = dump(words({0}) + "\x80");
  EXPECT_EQ(high.result.error, DumpError::first_octet_too_big);
  EXPECT_EQ(high.text, "ctp_length     :   0(  0)\nreal_ctp_length: fffffff9( -7)\n");
  Dump cut = dump(words({0, 1, 2, 1, 0, 0, 0, 2, 5}) + "\0\0"s);
  EXPECT_EQ(cut.result.error, DumpError::unexpected_end);
  EXPECT_EQ(cut.result.words_read, 10);
  const std::string last = "\nTable  0( 0), entry   0(  0):  5(  5)\n";
  EXPECT_EQ(cut.text.substr(cut.text.size() - last.size()), last);
}

// A file cut anywhere ends the dump at the word the cut falls in: the lines
// of the words before it stay, and the partial word prints nothing.
TEST(Dump, FileCutAtEveryByte) {
  const std::string file = words(
      {0, 1, 2, 2, 0, 1, 0, /* tables */ 1, 2, 0x41, 0x42, 0x43, /* state */ 2, 0x0300'0041, 0});
  const std::string whole = dump(file).text;
  struct Boundary {
    int words;
    const char* tail;  // how the dump ends when the file ends there
  };
  const Boundary boundaries[] = {
      {0, ""},
      {1, "real_ctp_length: fffffff9( -7)\n"},
      {6, "ctp_no_states  :   1(  1)\n"},
      {7, "ctp_room_states:   0(  0)\n\n"},
      {9, "Table  1( 1):   2(  2)entries\n\n"},
      {10, "Table  0( 0), entry   0(  0): 41( 65)\n"},
      {12, "Table  1( 1), entry   1(  1): 43( 67)\n\n"},
      {13, "\nState  0( 0):   2(  2) entries\n\n"},
      {14, "XLT_RIGHT_CHAR      41( 65,`A')\n"},
  };
  std::size_t next = 0;
  for (std::size_t length = 0; length < file.size(); ++length) {
    Dump d = dump(file.substr(0, length));
    EXPECT_EQ(d.result.error, DumpError::unexpected_end) << length;
    EXPECT_EQ(d.result.words_read, static_cast<std::int64_t>(length / 4 + 1)) << length;
    EXPECT_EQ(whole.compare(0, d.text.size(), d.text), 0) << length;
    if (length % 4 != 0) {
      EXPECT_EQ(d.text, dump(file.substr(0, length - length % 4)).text) << length;
    }
    if (next < std::size(boundaries) && length == 4u * boundaries[next].words) {
      std::string tail = boundaries[next++].tail;
      EXPECT_EQ(d.text.substr(d.text.size() - std::min(tail.size(), d.text.size())), tail)
          << length;
    }
  }
  EXPECT_EQ(next, std::size(boundaries));
}

// At the first failed write the dump stops, in the tables as in the states,
// without reading the rest of the file.
TEST(Dump, FailedWriteStopsTheDump) {
  constexpr std::uint32_t kEntries = 1'000'000;
  std::vector<std::uint32_t> in_tables = {0, 1, 2, 1, 0, 0, 0, kEntries};
  std::vector<std::uint32_t> in_states = {0, 1, 2, 0, 0, 1, 0, kEntries};
  for (const auto* layout : {&in_tables, &in_states}) {
    std::string input = words(*layout) + std::string(4 * kEntries, '\0');
    std::FILE* in = fmemopen(input.data(), input.size(), "rb");
    std::FILE* full = std::fopen("/dev/full", "wb");
    DumpResult result = dump_ctp(in, full);
    EXPECT_EQ(result.error, DumpError::write_failed);
    EXPECT_EQ(result.write_errno, ENOSPC);
    EXPECT_LT(result.words_read, kEntries / 10);
    std::fclose(full);
    std::fclose(in);
  }
}

// A file cut short, into an output whose one write, the last, fails (an
// unbuffered stream; a terminal's writes each line at once): the end of the
// file is still the error, with the write's reason beside it.
TEST(Dump, EndOfFileOutranksTheLastFailedWrite) {
  std::string input = words({0, 1, 2, 0, 0, 1, 0, 5, 0});
  std::FILE* in = fmemopen(input.data(), input.size(), "rb");
  std::FILE* full = std::fopen("/dev/full", "wb");
  std::setvbuf(full, nullptr, _IONBF, 0);
  DumpResult result = dump_ctp(in, full);
  EXPECT_EQ(result.error, DumpError::unexpected_end);
  EXPECT_EQ(result.write_errno, ENOSPC);
  std::fclose(full);
  std::fclose(in);
}

// An unbuffered output whose every write fails, the first with the first
// reason, each later one with the next (the last one repeating); 0 is a
// failure that gives no reason.
struct FailingOutput {
  std::vector<int> reasons;
  std::size_t writes = 0;
};

ssize_t write_failing(void* cookie, const char*, std::size_t) {
  auto* output = static_cast<FailingOutput*>(cookie);
  errno = output->reasons[std::min(output->writes++, output->reasons.size() - 1)];
  return 0;
}

// A failed write is the dump's error even when the last write of a whole
// dump is the one that fails, and its reason is that of the first write
// that failed, an input/output error when it gave none.
TEST(Dump, AFailedWriteKeepsTheFirstReason) {
  const std::string small = words({0, 1, 2, 0, 0, 1, 0, 1, 0});
  // More lines than the dump's buffer holds: a write fails in the entries,
  // and the last one fails again.
  const std::string large = words({0, 1, 2, 1, 0, 0, 0, 4000}) + std::string(4 * 4000, '\0');
  struct Case {
    const std::string* input;
    std::vector<int> reasons;
    int expected;
  };
  const Case cases[] = {
      {&small, {ENOSPC}, ENOSPC},
      {&small, {0}, EIO},
      {&large, {ENOSPC, EPIPE}, ENOSPC},
      {&large, {0, EPIPE}, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input->size());
    SCOPED_TRACE(c.reasons.front());
    std::string input = *c.input;
    std::FILE* in = fmemopen(input.data(), input.size(), "rb");
    FailingOutput output{c.reasons};
    std::FILE* out = fopencookie(&output, "w", {nullptr, write_failing, nullptr, nullptr});
    std::setvbuf(out, nullptr, _IONBF, 0);
    DumpResult result = dump_ctp(in, out);
    EXPECT_EQ(result.error, DumpError::write_failed);
    EXPECT_EQ(result.write_errno, c.expected);
    EXPECT_EQ(output.writes, c.input == &small ? 1u : 2u);
    std::fclose(out);
    std::fclose(in);
  }
}

ssize_t read_failing_without_reason(void*, char*, std::size_t) { return -1; }

TEST(Dump, AFailedReadWithoutAReasonIsAnInputOutputError) {
  std::FILE* in = fopencookie(nullptr, "r",
                              {read_failing_without_reason, nullptr, nullptr, nullptr});
  std::FILE* out = std::fopen("/dev/null", "wb");
  errno = 0;
  DumpResult result = dump_ctp(in, out);
  EXPECT_EQ(result.error, DumpError::read_failed);
  EXPECT_EQ(result.read_errno, EIO);
  std::fclose(out);
  std::fclose(in);
}

// Every error but none has a message, each its own.
TEST(Dump, EveryErrorHasAMessageOfItsOwn) {
  EXPECT_EQ(dump_error_message(DumpError::none), "");
  std::set<std::string> messages;
  for (DumpError error :
       {DumpError::unexpected_end, DumpError::first_octet_too_big, DumpError::too_many_tables,
        DumpError::too_many_states, DumpError::read_failed, DumpError::write_failed}) {
    std::string message = dump_error_message(error, EIO);
    EXPECT_NE(message, "") << static_cast<int>(error);
    EXPECT_TRUE(messages.insert(message).second) << message;
  }
}

TEST(Dump, ReadErrorIsNotEndOfFile) {
  std::FILE* directory = std::fopen("/", "rb");
  std::FILE* out = std::fopen("/dev/null", "wb");
  DumpResult result = dump_ctp(directory, out);
  EXPECT_EQ(result.error, DumpError::read_failed);
  EXPECT_EQ(dump_error_message(result.error, result.read_errno),
            "Cannot read the file: Is a directory");
  std::fclose(directory);
  std::fclose(out);
}

}  // namespace
