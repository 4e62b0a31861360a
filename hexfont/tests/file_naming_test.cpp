#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "file_naming.h"

namespace {

TEST(FileNaming, ExtensionOfTheLastComponentFromItsFirstDot) {
  struct Case {
    const char* name;
    const char* extension;
    const char* derived;
  };
  const Case cases[] = {
      {"fonts/abc.pfb", ".pfb", "fonts/abc.pfa"}, {"abc", "", "abc.pfa"},
      {"a.b.pfb", ".b.pfb", "a.pfa"},             {"dir.x/abc", "", "dir.x/abc.pfa"},
      {"d/e.f/g", "", "d/e.f/g.pfa"},             {"d/e.f/g.h", ".h", "d/e.f/g.pfa"},
      {"abc.PFB", ".PFB", "abc.pfa"},             {".font", ".font", ".pfa"},
      {"dir/", "", "dir/.pfa"},                   {"", "", ".pfa"},
      {"abc.", ".", "abc.pfa"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_extension(c.name), c.extension) << c.name;
    const char* derived = replace_extension(c.name, ".pfa");
    EXPECT_STREQ(derived, c.derived);
    std::free(const_cast<char*>(derived));
  }
}

TEST(FileNaming, NameWithTheExtensionAlreadyIsReturnedItself) {
  const char* name = "dir.pfb/x.pfa";
  EXPECT_EQ(replace_extension(name, ".pfa"), name);
}

}  // namespace
