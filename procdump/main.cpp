// procdump: print a compiled translation process file in readable form.

#include <cstdio>
#include <cstring>
#include <string>

#include "ctp_dump.h"
#include "descriptors.h"
#include "kpathsea.h"
#include "output.h"

namespace {

constexpr const char* kProgram = "procdump";

static_assert(kpse_ocp_format == 19, "compiled translation processes are format 19");

// Fatal messages name the program as it was invoked, as the path-search
// library recorded it. Lines already written to standard output stay.
void print_fatal(const std::string& message) {
  std::fprintf(stderr, "%s: fatal: %s.\n", kpse_invocation_name, message.c_str());
}

[[noreturn]] void fatal(const std::string& message) {
  print_fatal(message);
  exit_after_output(kProgram, 1);
}

}  // namespace

int main(int argc, char** argv) {
  // The file opened below must not take the place of a closed standard
  // descriptor and receive the dump or the messages.
  ensure_standard_descriptors();
  use_large_output_buffer();
  // An empty argument vector still gets a name for the messages.
  kpse_set_program_name(argc > 0 && argv[0] != nullptr ? argv[0] : kProgram, kProgram);
  if (argc < 2)
    fatal("No file given");
  if (argc > 2)
    fatal("Too many arguments");

  // Both live until exit: the library's path and the open file.
  static char* path = kpse_find_file(argv[1], kpse_ocp_format, true);
  if (path == nullptr)
    fatal(std::string(argv[1]) + " not found");
  // xfopen reports a failure to open and exits itself.
  static std::FILE* file = xfopen(path, "rb");

  DumpResult result = dump_ctp(file, stdout);
  if (result.error != DumpError::none && result.error != DumpError::write_failed)
    print_fatal(dump_error_message(result.error, result.read_errno));
  if (result.write_errno != 0) {
    // The stream dropped the bytes that failed, so a final flush could no
    // longer tell why: the reason is the one the failed write gave.
    std::fprintf(stderr, "%s: write error: %s\n", kProgram, std::strerror(result.write_errno));
    return 1;
  }
  exit_after_output(kProgram, result.error == DumpError::none ? 0 : 1);
}
