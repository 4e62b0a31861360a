// The mode grammar's finer points; the command-line tests cover the common
// modes and both messages end to end.

#include <gtest/gtest.h>

#include <string_view>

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

}  // namespace
