#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "magnification.h"

namespace {

// The printed form of one size, or "invalid".
std::string shown(const char* size, bool reverse = false, float base = 300.0f) {
  std::optional<ScaleResult> result = scale(parse_size(size), ScaleSettings{reverse, base});
  if (!result)
    return "invalid";
  char text[64];
  std::FILE* out = fmemopen(text, sizeof text, "w");
  write_result(out, *result, '\0');
  std::fclose(out);
  return text;
}

TEST(Magnification, RoundingInBothModes) {
  EXPECT_EQ(shown("-30"), "1");                       // 1.26 rounds down
  EXPECT_EQ(shown("1", false, -300.0f), "-359");      // -359.5 truncated toward zero
  EXPECT_EQ(shown("86.5"), "2119820256");
  EXPECT_EQ(shown("-inf"), "0");
  EXPECT_EQ(shown("720", true, 600.0f), "1");
  EXPECT_EQ(shown("299", true), "0");                 // -0.0 prints without a sign
  EXPECT_EQ(shown("295", true), "-0.100000");
  // Just past 300 * 1.2^0.25 and just short of it, either way from 300.
  EXPECT_EQ(shown("313.9906", true), "0.300000");
  EXPECT_EQ(shown("313.9904", true), "0.200000");
  EXPECT_EQ(shown("286.6327", true), "-0.300000");
  EXPECT_EQ(shown("286.6330", true), "-0.200000");
}

TEST(Magnification, ResultsThatAreNotFiniteOrDoNotFitAnInt) {
  for (const char* size : {"0", "-300", "junk", "inf"})
    EXPECT_EQ(shown(size, true), "invalid") << size;
  EXPECT_EQ(shown("300", true, 0.0f), "invalid");
  EXPECT_EQ(shown("300", true, -300.0f), "invalid");
  for (const char* size : {"nan", "86.6", "1e39"})
    EXPECT_EQ(shown(size), "invalid") << size;
  EXPECT_EQ(shown("-200", false, -3e38f), "invalid");
}

}  // namespace
