// modecalc's command line on an argument vector made from arbitrary bytes.
// The first two bytes are the permission bits given to a scratch file made
// once; the rest, split at each NUL, are the arguments after the program
// name, where an argument "F" names the scratch file. Besides crashes it
// checks that every run ends with status 0 and output, or status 1 and a
// message and no output; that a result is octal permission bits on one
// line; and that "=" gives the file's own bits.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"

namespace {

void require(bool condition) {
  if (!condition)
    std::abort();
}

// The scratch file, made on the first run and removed at exit.
char scratch_path[] = "/tmp/modecalc_fuzz.XXXXXX";

void remove_scratch_file() { unlink(scratch_path); }

const char* scratch_file() {
  static bool made = [] {
    int fd = mkstemp(scratch_path);
    require(fd >= 0);
    close(fd);
    std::atexit(remove_scratch_file);
    return true;
  }();
  (void)made;
  return scratch_path;
}

struct Capture {
  char* buffer = nullptr;
  std::size_t length = 0;
  std::FILE* stream = open_memstream(&buffer, &length);
  std::string text() {  // NOLINT(readability-make-member-function-const): closes the stream
    std::fclose(stream);
    std::string result(buffer, length);
    std::free(buffer);
    return result;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2)
    return 0;
  unsigned bits = (data[0] << 8 | data[1]) & 07777;
  require(chmod(scratch_file(), bits) == 0);

  std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  std::vector<char*> argv;
  char name[] = "modecalc";
  char file_name[] = "F";
  argv.push_back(name);
  if (size > 2) {
    for (std::size_t at = 0; at <= text.size();) {
      // cppcheck-suppress stlOutOfBounds ; text[text.size()] is the string's closing NUL
      char* arg = &text[at];
      at += std::strlen(arg) + 1;
      argv.push_back(std::strcmp(arg, file_name) == 0 ? const_cast<char*>(scratch_file()) : arg);
    }
  }

  Capture out, err;
  int status = run_command_line(static_cast<int>(argv.size()), argv.data(), out.stream, err.stream);
  std::string output = out.text();
  std::string message = err.text();

  if (status != 0) {
    require(status == 1 && output.empty() && !message.empty() && message.back() == '\n');
    return 0;
  }
  require(message.empty() && !output.empty() && output.back() == '\n');
  if (argv.size() == 3 && std::strcmp(argv[1], "--help") != 0 &&
      std::strcmp(argv[1], "--version") != 0) {
    // One octal number of at most four digits, without a leading zero.
    require(output.size() >= 2 && output.size() <= 5);
    require(output.find_first_not_of("01234567") == output.size() - 1);
    require(output[0] != '0' || output == "0\n");
    if (std::strcmp(argv[1], "=") == 0 && argv[2] == scratch_file())
      require(std::strtoul(output.c_str(), nullptr, 8) == bits);
  }
  return 0;
}
