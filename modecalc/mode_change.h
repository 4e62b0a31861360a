// Symbolic modes: a comma-separated list of clauses, each made of who letters
// (u, g, o, a), one operator (+, -, =) and permission letters (r, w, x, s, t).
#pragma once

#include <string_view>

// The twelve permission bits of a file mode: set-ID, sticky, rwx for all.
inline constexpr unsigned kPermissionBits = 07777;

enum class ModeError {
  none,
  bad_operator,    // a clause's who letters are followed by no operator or a wrong one
  bad_terminator,  // a clause's permission letters are followed by neither ',' nor the end
};

// The message for an error, without the program name and the line feed.
const char* mode_error_message(ModeError error);

// Every '+' clause adds to `set_mask` and every '-' clause to `clear_mask`;
// '=' clauses change nothing. The masks are applied together at the end, so
// the order of the clauses does not matter and removing wins over adding.
struct ModeChange {
  ModeError error = ModeError::none;
  unsigned set_mask = 0;
  unsigned clear_mask = 0;
};

// Evaluates the whole of `mode`, stopping at the first error.
ModeChange parse_mode(std::string_view mode);

// The permission bits of `file_mode` after `change`; the file type bits are dropped.
constexpr unsigned apply_mode_change(const ModeChange& change, unsigned file_mode) {
  return ((file_mode & kPermissionBits) | change.set_mask) & ~change.clear_mask;
}
