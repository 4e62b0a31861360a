// The version report shared by the suite's path-search-library programs.
#pragma once

// The suite's name and release, appended to every version line.
inline constexpr const char* kDistributionBanner = " (texsuite 1.0)";

// Writes the version line, the library's version, the copyright line (when
// `copyright_holder` is given), the licence notice, the author line and
// `extra_text` to standard output, then exits with status 0. `banner` reads
// "This is Name, Version N": the program's name ends before the first comma
// and the version follows the last space.
[[noreturn]] void printversionandexit(const char* banner, const char* copyright_holder,
                                      const char* author, const char* extra_text);
