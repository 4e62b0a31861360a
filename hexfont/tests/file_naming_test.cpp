/*
 * Checks the file-naming helpers against tables of names: for each name, the extension found, the
 * ".pfa" name derived from it, and the standard descriptor the name leads to, if any. A name whose
 * extension is already ".pfa" comes back as the same pointer.
 */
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
  // The extension runs from the first dot of the last component, so "a.b.pfb" gives ".b.pfb" and
  // derives "a.pfa".
  const Case cases[] = {
      {"fonts/abc.pfb", ".pfb", "fonts/abc.pfa"},
      {"abc", "", "abc.pfa"},
      {"a.b.pfb", ".b.pfb", "a.pfa"},
      {"dir.x/abc", "", "dir.x/abc.pfa"},
      {"d/e.f/g", "", "d/e.f/g.pfa"},
      {"d/e.f/g.h", ".h", "d/e.f/g.pfa"},
      {"abc.PFB", ".PFB", "abc.pfa"},
      {".font", ".font", ".pfa"},
      {"dir/", "", "dir/.pfa"},
      {"", "", ".pfa"},
      {"abc.", ".", "abc.pfa"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_extension(c.name), c.extension) << c.name;
    const char* derived = replace_extension(c.name, ".pfa");
    EXPECT_STREQ(derived, c.derived);
    // No name in the table already ends in ".pfa", so each derived name is a fresh malloc block
    // and may be freed.
    std::free(const_cast<char*>(derived));
  }
}

TEST(FileNaming, NameWithTheExtensionAlreadyIsReturnedItself) {
  const char* name = "dir.pfb/x.pfa";
  // A pointer comparison: the directory's ".pfb" does not count, only the last component's
  // extension.
  EXPECT_EQ(replace_extension(name, ".pfa"), name);
}

// Only the entries 0, 1 and 2 of the process's own descriptor folder, however
// reached, are standard descriptors; /dev/null itself and other entries not.
TEST(FileNaming, StandardDescriptorsByName) {
  struct Case {
    const char* name;
    int descriptor;
  };
  const Case cases[] = {
      {"/dev/stdin", 0},
      {"/dev/stdout", 1},
      {"/dev/stderr", 2},
      {"/dev/fd/2", 2},
      {"/proc/self/fd/../fd/1", 1},
      {"/proc/self/fd/3", -1},
      {"/proc/self/fd", -1},
      {"/dev/null", -1},
      {"/proc/1/fd/1", -1},
      {"nothere/1", -1},
      {"", -1},
      {"/dev/fd/01", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(standard_descriptor_named(c.name), c.descriptor) << c.name;
}

}  // namespace
