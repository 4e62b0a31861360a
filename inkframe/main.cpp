// inkframe: the bounding box of the ink of a raw bitmap or pixmap image, as
// two PostScript comment lines.

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "descriptors.h"
#include "output.h"
#include "raster_box.h"

namespace {

constexpr const char* kProgram = "inkframe";
constexpr const char* kVersion = "$Revision: 1.18 $ $Date: 2009-10-13 15:03:49 $";
constexpr const char* kStdinName = "- STDIN -";

constexpr const char* kHelpLines[] = {
    " -l: loose bounding box (inkframe is expanded by 1 point)",
    " -r: resolution of picture in dpi",
    " -V: version information",
    " -h: this help",
    " inkframe reads a rawppm or rawpbm file and prints out the",
    " bounding box of the image. If no filename is specified",
    " input is read from standard input.",
};

struct Settings {
  const char* input_name = nullptr;  // none: standard input
  std::uint64_t resolution = 72;     // dots per inch, above 0
  bool tight = true;
};

// The value as strtol reads it in base 10: leading blanks and a sign, then
// digits; text after the digits is ignored, so "300dpi" is 300. Refused:
// a value of 0 or below (which is also what text without digits gives), as
// it would make the box meaningless or divide by zero, and one beyond an int.
bool parse_resolution(const char* text, std::uint64_t& resolution) {
  errno = 0;
  long value = std::strtol(text, nullptr, 10);
  if (errno == ERANGE || value <= 0 || value > INT_MAX)
    return false;
  resolution = static_cast<std::uint64_t>(value);
  return true;
}

[[noreturn]] void help_and_exit() {
  std::printf("%s: Version %s\n", kProgram, kVersion);
  std::printf(" usage: %s [-l] [-r resolution] [-V] [filename]\n", kProgram);
  for (const char* line : kHelpLines)
    std::puts(line);
  exit_after_output(kProgram, 0);
}

bool is(const char* argument, const char* option) { return std::strcmp(argument, option) == 0; }

// Reads the image and prints its box; the status says whether a box came.
int run_scan(const Settings& settings) {
  std::FILE* input = stdin;
  const char* name = kStdinName;
  if (settings.input_name != nullptr) {
    name = settings.input_name;
    input = std::fopen(name, "r");
    if (input == nullptr) {
      std::fprintf(stderr, "%s: ERROR -- could not open file %s\n", kProgram, name);
      return 1;
    }
  }
  // The scan reads through a large buffer of its own; the stream's buffer
  // would only add a copy.
  std::setvbuf(input, nullptr, _IONBF, 0);

  ScanResult result = scan_image(input);
  if (input != stdin)
    std::fclose(input);

  switch (result.status) {
    case ScanStatus::not_in_format:
      std::fprintf(stderr, "%s: ERROR -- %s is not in ppmraw or pbmraw format\n", kProgram, name);
      return 1;
    case ScanStatus::no_memory:
      std::fprintf(stderr, "%s: ERROR -- not enough memory to read in one row of the picture\n",
                   kProgram);
      return 1;
    case ScanStatus::read_error:
      std::fprintf(stderr, "%s: ERROR -- read error on %s: %s\n", kProgram, name,
                   std::strerror(result.error_number));
      return 1;
    case ScanStatus::cut_short:
      std::fprintf(stderr, "%s: WARNING -- fread incomplete - file %s seems to be corrupt\n",
                   kProgram, name);
      break;
    case ScanStatus::complete:
      break;
  }
  write_box(stdout, compute_box(result.header, result.ink, settings.resolution, settings.tight));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ensure_standard_descriptors();
  Settings settings;
  // Options act as they are met: help, version and errors end the run
  // before any later argument is looked at.
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (is(argument, "-r")) {
      if (i + 1 == argc) {
        std::fprintf(stderr, "%s: ERROR -- Missing resolution after -r\n", kProgram);
        break;
      }
      const char* value = argv[++i];
      if (!parse_resolution(value, settings.resolution)) {
        std::fprintf(stderr, "%s: ERROR -- invalid resolution %s\n", kProgram, value);
        return 1;
      }
    } else if (is(argument, "-l")) {
      settings.tight = false;
    } else if (is(argument, "-V") || is(argument, "--version")) {
      std::printf("%s: inkframe Version %s\n", kProgram, kVersion);
      exit_after_output(kProgram, 0);
    } else if (is(argument, "-h") || is(argument, "--help")) {
      help_and_exit();
    } else if (argument[0] == '-') {
      std::fprintf(stderr, "%s: ERROR -- unknown option %s\n call %s -h for help on usage\n",
                   kProgram, argument, kProgram);
      return 1;
    } else {
      settings.input_name = argument;  // the last name given wins
    }
  }
  exit_after_output(kProgram, run_scan(settings));
}
