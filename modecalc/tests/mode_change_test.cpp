// The mode grammar's finer points; the command-line tests cover the common
// modes and both messages end to end.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "command_line.h"
#include "mode_change.h"

namespace {

TEST(ParseMode, MasksOfValidModes) {
  struct Expected {
    std::string_view mode;
    unsigned set_mask;
    unsigned clear_mask;
  };
  constexpr Expected cases[] = {
      {"u=rwxst", 0, 0},  // '=' is accepted and changes nothing
      {"ug+st", 06000, 0},
      {"ou+wx", 0303, 0},
      {"uuu+xxr", 0500, 0},
      {"u-x,u+x", 0100, 0100},
      {"g+x,o-r,=,u+w", 0210, 0004},
  };
  for (const Expected& e : cases) {
    ModeChange change = parse_mode(e.mode);
    EXPECT_EQ(change.error, ModeError::none) << e.mode;
    EXPECT_EQ(change.set_mask, e.set_mask) << e.mode;
    EXPECT_EQ(change.clear_mask, e.clear_mask) << e.mode;
  }
}

TEST(ParseMode, ErrorKinds) {
  // A wrong operator is reported before whatever follows its permission letters.
  for (std::string_view mode : {"r", "x+", "uU+x", "u+x,g", "u*x-"})
    EXPECT_EQ(parse_mode(mode).error, ModeError::bad_operator) << mode;
  for (std::string_view mode : {"a+R", "u+x,g=u", "+x "})
    EXPECT_EQ(parse_mode(mode).error, ModeError::bad_terminator) << mode;
  // A NUL inside the text is not taken for its end.
  EXPECT_EQ(parse_mode(std::string_view("u+x\0", 4)).error, ModeError::bad_terminator);
}

// Every who letter (and none) with every permission letter under every
// operator: the bits the pair names, and where they go.
TEST(ParseMode, EveryWhoAndPermissionLetterUnderEveryOperator) {
  constexpr std::string_view who_letters[] = {"", "u", "g", "o", "a"};
  constexpr char permission_letters[] = {'r', 'w', 'x', 's', 't'};
  constexpr unsigned bits[5][5] = {
      //  r      w      x      s       t
      {0444, 0222, 0111, 06000, 01000},  // none
      {0400, 0200, 0100, 04000, 0},      // u
      {0040, 0020, 0010, 02000, 0},      // g
      {0004, 0002, 0001, 0, 01000},      // o
      {0444, 0222, 0111, 06000, 01000},  // a
  };
  for (int w = 0; w < 5; ++w) {
    for (int p = 0; p < 5; ++p) {
      for (char op : {'+', '-', '='}) {
        std::string mode = std::string(who_letters[w]) + op + permission_letters[p];
        ModeChange change = parse_mode(mode);
        EXPECT_EQ(change.error, ModeError::none) << mode;
        EXPECT_EQ(change.set_mask, op == '+' ? bits[w][p] : 0) << mode;
        EXPECT_EQ(change.clear_mask, op == '-' ? bits[w][p] : 0) << mode;
      }
    }
  }
}

// The edges of the grammar: the shortest clauses, and the letters next to
// the valid ones (upper case, and the neighbours in the alphabet).
TEST(ParseMode, GrammarEdges) {
  for (std::string_view mode : {"+", "-", "=", "u+", "a-", "+,-,=", "ugoa+rwxst"})
    EXPECT_EQ(parse_mode(mode).error, ModeError::none) << mode;
  for (std::string_view mode :
       {"", ",", "u", "+x,", ",+x", "+x,,+w", "U+x", "t+x", "v+x", "b+x", "u/x", "u,x"})
    EXPECT_EQ(parse_mode(mode).error, ModeError::bad_operator) << mode;
  for (std::string_view mode :
       {"u+-x", "u+x=", "u+q", "u+u", "u+S", "u+T", "u+y", "u+v", "u+x,g+X"})
    EXPECT_EQ(parse_mode(mode).error, ModeError::bad_terminator) << mode;
  // The mode ends where its view ends, whatever bytes follow in memory.
  EXPECT_EQ(parse_mode(std::string_view("u+r", 1)).error, ModeError::bad_operator);
  EXPECT_EQ(parse_mode(std::string_view("u+r", 2)).error, ModeError::none);
}

TEST(CommandLine, EmptyArgumentVectorStillNamesTheProgram) {
  char* argv[] = {nullptr};
  char text[256] = {};
  std::FILE* err = fmemopen(text, sizeof text - 1, "w");
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(run_command_line(0, argv, stdout, err), 1);
  std::fclose(err);
  EXPECT_EQ(std::string_view(text).substr(0, 9), "modecalc:");
}

}  // namespace
