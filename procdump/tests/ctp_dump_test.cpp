#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
  const std::vector<std::uint32_t> values = {0, 9, 15, 16, 99, 100, 255, 256, 999, 4096, 0x7fffffff};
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
                       0x2500'0080, 0x7FFF'FFFF}) + "unread");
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
  EXPECT_EQ(opcode_name(1), "XLT_RIGHT_OUTPUT   ");
  EXPECT_EQ(opcode_name(36), "XLT_STOP           ");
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

TEST(Dump, ReadErrorIsNotEndOfFile) {
  std::FILE* directory = std::fopen("/", "rb");
  std::FILE* out = std::fopen("/dev/null", "wb");
  DumpResult result = dump_ctp(directory, out);
  EXPECT_EQ(result.error, DumpError::read_failed);
  EXPECT_EQ(dump_error_message(result.error, result.read_errno), "Cannot read the file: Is a directory");
  std::fclose(directory);
  std::fclose(out);
}

}  // namespace
