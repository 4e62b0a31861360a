#include "mode_change.h"

#include <cstddef>

namespace {

// Bits a who letter selects: the letter's set-ID or sticky bit with its rwx.
constexpr unsigned who_bits(char letter) {
  switch (letter) {
    case 'u':
      return 04700;
    case 'g':
      return 02070;
    case 'o':
      return 01007;
    case 'a':
      return 07777;
    default:
      return 0;
  }
}

// Bits a permission letter names before the who letters narrow them, so that
// s is set-user-ID under u and set-group-ID under g, and t needs o or a.
constexpr unsigned permission_bits(char letter) {
  switch (letter) {
    case 'r':
      return 0444;
    case 'w':
      return 0222;
    case 'x':
      return 0111;
    case 's':
      return 06000;
    case 't':
      return 01000;
    default:
      return 0;
  }
}

}  // namespace

const char* mode_error_message(ModeError error) {
  switch (error) {
    case ModeError::none:
      return "";
    case ModeError::bad_operator:
      return "Invalid mode";
    case ModeError::bad_terminator:
      return "Invalid mode.";
  }
  return "";
}

ModeChange parse_mode(std::string_view mode) {
  ModeChange change;
  std::size_t at = 0;
  auto letter_at = [&] { return at < mode.size() ? mode[at] : '\0'; };
  for (;;) {
    unsigned who_mask = 0;
    while (unsigned bits = who_bits(letter_at())) {
      who_mask |= bits;
      ++at;
    }
    if (who_mask == 0)
      who_mask = kPermissionBits;  // no who letter: everyone, whatever the umask

    if (at == mode.size()) {
      change.error = ModeError::bad_operator;
      return change;
    }
    // An unknown operator is reported only after its permission letters.
    char op = mode[at++];

    unsigned perm_mask = 0;
    while (unsigned bits = permission_bits(letter_at())) {
      perm_mask |= bits & who_mask;
      ++at;
    }

    if (op == '+') {
      change.set_mask |= perm_mask;
    } else if (op == '-') {
      change.clear_mask |= perm_mask;
    } else if (op != '=') {
      change.error = ModeError::bad_operator;
      return change;
    }

    if (at == mode.size())
      return change;
    if (mode[at] != ',') {
      change.error = ModeError::bad_terminator;
      return change;
    }
    ++at;
  }
}
