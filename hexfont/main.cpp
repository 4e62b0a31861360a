// hexfont: convert a Type 1 font from its binary form (PFB) to its ASCII
// form (PFA).

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "descriptors.h"
#include "file_naming.h"
#include "kpathsea.h"
#include "output.h"
#include "pfb_conversion.h"
#include "report.h"

namespace {

constexpr const char* kProgram = "hexfont";
constexpr const char* kUsage = "Usage: %s [-v] pfbfile [pfafile]\n";

// Truncating the output must never destroy the input: compare the files
// themselves, as another path (or a derived name equal to the input's)
// may name the same one. Whatever its kind: a device would be overwritten,
// a pipe fed its own output.
bool is_same_file(std::FILE* input, const char* output_name) {
  struct stat input_status, output_status;
  return fstat(fileno(input), &input_status) == 0 && stat(output_name, &output_status) == 0 &&
         input_status.st_dev == output_status.st_dev && input_status.st_ino == output_status.st_ino;
}

[[noreturn]] void report_failure(const PfbResult& result, const char* input_name,
                                 const char* output_name) {
  switch (result.outcome) {
    case PfbOutcome::end_segment:
      break;
    case PfbOutcome::not_pfb:
      report_fatal("%s: not a pfb file.\n", input_name);
    case PfbOutcome::unknown_type:
      report_fatal("Unknown field type: %d\n", result.segment_type);
    case PfbOutcome::truncated:
      report_fatal("%s: unexpected end of file.\n", input_name);
    case PfbOutcome::read_error:
      report_fatal("%s: read error: %s\n", input_name, std::strerror(result.error_number));
    case PfbOutcome::write_error:
      report_fatal("%s: write error: %s\n", output_name, std::strerror(result.error_number));
    case PfbOutcome::no_memory:
      report_fatal("Out of memory\n");
  }
  std::abort();  // a finished conversion is no failure to report
}

}  // namespace

int main(int argc, char** argv) {
  // The output file must never take the place of a closed standard stream.
  ensure_standard_descriptors();
  bool verbose = false;
  int arg = 1;
  // Option groups come first; "-" alone is an empty group.
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    for (const char* letter = argv[arg] + 1; *letter != '\0'; ++letter) {
      if (*letter != 'v')
        report_fatal("%s: %c invalid option\n", kProgram, *letter);
      verbose = true;
    }
  }
  int file_count = argc - arg;
  if (file_count == 0) {
    report_message("hexfont (glyphkit) version 1.8\n");
    report_fatal(kUsage, kProgram);
  }
  if (file_count > 2)
    report_fatal(kUsage, kProgram);

  const char* input_name = argv[arg];
  // The derived name lives until exit.
  static const char* output_name = file_count == 2 ? argv[arg + 1]
                                                   : replace_extension(input_name, ".pfa");

  // Plain opens of the names as given, with the library's optional tracing.
  std::FILE* input = kpse_fopen_trace(input_name, "rb");
  if (input == nullptr)
    report_fatal("Can't open %s\n", input_name);
  if (is_same_file(input, output_name))
    report_fatal("%s: output would overwrite the input file.\n", output_name);
  // An existing output is left alone until the input shows it is a font.
  PfbConverter converter(input, verbose ? stdout : nullptr);
  PfbResult result{};
  if (!converter.read_first_header(result))
    report_failure(result, input_name, output_name);
  // A closed standard descriptor holds /dev/null, which would swallow the
  // font without an error; by that name there is no output to open.
  std::FILE* output = standard_descriptor_was_closed(standard_descriptor_named(output_name))
                          ? nullptr
                          : kpse_fopen_trace(output_name, "wb");
  if (output == nullptr)
    report_fatal("Can't open %s\n", output_name);
  // The conversion hands over large blocks; a failed write shows at once.
  std::setvbuf(output, nullptr, _IONBF, 0);

  result = converter.convert(output);
  if (result.outcome != PfbOutcome::end_segment)
    report_failure(result, input_name, output_name);
  // Closing the output is its last chance to report a lost write.
  errno = 0;
  if (kpse_fclose_trace(output) != 0)
    report_fatal("%s: write error: %s\n", output_name, std::strerror(errno != 0 ? errno : EIO));
  kpse_fclose_trace(input);
  exit_after_output(kProgram, 0);
}
