#include "printversion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kpathsea.h"
#include "output.h"

namespace {

// A malformed banner is a fault of the calling program, not of its input.
void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "printversionandexit: assertion failed: %s\n", what);
    std::abort();
  }
}

}  // namespace

void printversionandexit(const char* banner, const char* copyright_holder, const char* author,
                         const char* extra_text) {
  // For "This is Name, Version N" the comma ends "This is Name" and the last space leaves " N", so
  // the version printed is "N".
  const char* prog_name_end = std::strchr(banner, ',');
  const char* prog_version = std::strrchr(banner, ' ');
  require(prog_name_end && prog_version, "prog_name_end && prog_version");

  std::size_t name_part_length = static_cast<std::size_t>(prog_name_end - banner);
  char* name_part = static_cast<char*>(xmalloc(name_part_length + 1));
  std::memcpy(name_part, banner, name_part_length);
  name_part[name_part_length] = '\0';
  // The name is the last word before the comma, so this search runs on the copy cut at the comma;
  // on the whole banner it would find the version's space.
  const char* prog_name_start = std::strrchr(name_part, ' ');
  require(prog_name_start != nullptr, "prog_name_start");
  const char* prog_name = prog_name_start + 1;

  std::printf("%s %s%s\n", prog_name, prog_version + 1, kDistributionBanner);
  std::puts(kpathsea_version_string);
  if (copyright_holder != nullptr) {
    std::printf("Copyright 2026 %s.\n", copyright_holder);
    if (author == nullptr)
      author = copyright_holder;
  }
  std::puts("There is NO warranty, to the extent permitted by law.");
  std::printf("You may redistribute copies of %s under the terms\n", prog_name);
  std::puts("of the licence that comes with its sources.");
  std::puts("For more information about these matters, see the file");
  std::printf("named LICENSE in the %s sources.\n", prog_name);
  std::printf("Primary author of %s: %s.\n", prog_name, author);
  if (extra_text != nullptr)
    std::fputs(extra_text, stdout);

  std::free(name_part);
  exit_after_output(kpse_program_name, 0);
}
