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
  EXPECT_EQ(shown("-30"), "1");                   // 1.26 rounds down
  EXPECT_EQ(shown("1", false, -300.0f), "-359");  // -359.5 truncated toward zero
  EXPECT_EQ(shown("86.5"), "2119820256");
  EXPECT_EQ(shown("-inf"), "0");
  EXPECT_EQ(shown("720", true, 600.0f), "1");
  EXPECT_EQ(shown("299", true), "0");  // -0.0 prints without a sign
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

// Pairs of inputs on either side of a limit: the first value that still
// gives a result and the first past it, or the last input rounded one way
// and the first rounded the other.
TEST(Magnification, BoundaryPairs) {
  struct Case {
    const char* size;
    bool reverse;
    const char* base;
    const char* expected;
  };
  constexpr Case cases[] = {
      // The int range of a resolution: INT_MAX and INT_MIN themselves, and
      // the nearest results past them.
      {"16.3", false, "109970352", "2147483647"},
      {"0", false, "2147483520", "2147483520"},  // the largest float base below 2^31
      {"0", false, "2147483648", "invalid"},
      {"2.3", false, "-1411929472", "-2147483648"},
      {"40.9", false, "-1239986", "invalid"},
      // Rounding to a tenth across a whole number, each side of zero.
      {"356.733124", true, "300", "0.900000"},
      {"356.733154", true, "300", "1"},
      {"252.289429", true, "300", "-1"},
      {"252.289444", true, "300", "-0.900000"},
      {"302.747314", true, "300", "0"},
      {"302.747345", true, "300", "0.100000"},
      {"297.277588", true, "300", "-0.100000"},
      {"297.277618", true, "300", "0"},
      // Far from 0 the division by log 1.2 must be exact to many digits.
      {"2509.47437", true, "300", "11.600000"},
      {"2509.47461", true, "300", "11.700000"},
      // Bases at the ends of the float range: the smallest above 0 and the
      // largest below infinity, and the values that become 0 and infinity.
      {"300", true, "1e-45", "597.799988"},
      {"300", true, "1e-46", "invalid"},
      {"300", true, "3.4e38", "-455.299988"},
      {"300", true, "1e39", "invalid"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shown(c.size, c.reverse, parse_size(c.base)), c.expected)
        << c.size << (c.reverse ? " -r" : "") << " -R" << c.base;
}

}  // namespace
