#include "command_line.h"

#include <cctype>

#include "magnification.h"
#include "output.h"

namespace {

// An option group begins with a minus sign not followed by a digit; "-5" is
// a negative magstep.
bool is_option_group(const char* arg) {
  return arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1]));
}

}  // namespace

RunResult run_command_line(int argc, char** argv, std::FILE* out) {
  ScaleSettings settings;
  int arg = 1;
  for (; arg < argc && is_option_group(argv[arg]); ++arg) {
    for (const char* letter = argv[arg] + 1; *letter != '\0'; ++letter) {
      if (*letter == 'r') {
        settings.reverse_mode = true;
        continue;
      }
      if (*letter != 'R')
        return {RunOutcome::invalid_option, *letter};
      // The value follows in the same argument or is the next one, whatever
      // it looks like; either way it ends the group.
      if (letter[1] != '\0')
        settings.base_resolution = parse_size(letter + 1);
      else if (arg + 1 < argc)
        settings.base_resolution = parse_size(argv[++arg]);
      else
        return {RunOutcome::invalid_option, 'R'};
      break;
    }
  }
  if (arg == argc)
    return {RunOutcome::no_size};

  // The results are cheap to compute: once to check them all, once to write.
  for (int size = arg; size < argc; ++size)
    if (!scale(parse_size(argv[size]), settings))
      return {RunOutcome::invalid_size, '\0', argv[size]};
  // Checked right after each write, while errno still holds its reason: the
  // C library drops the unwritten buffer, so the final flush may succeed.
  for (int size = arg; size < argc; ++size) {
    write_result(out, *scale(parse_size(argv[size]), settings), size + 1 == argc ? '\n' : ' ');
    if (output_failed(out))
      break;
  }
  return {RunOutcome::printed};
}
