// Standard output of every program: one large buffer, and a run that lost
// output never reports success.
#pragma once

#include <cstddef>
#include <cstdio>

inline constexpr std::size_t kOutputBufferSize = 128 * 1024;

// Gives standard output a kOutputBufferSize buffer, so that output into a
// pipe goes out in large writes instead of the C library's 4 KiB. Call it
// once, before anything is written. A terminal keeps its line buffering.
void use_large_output_buffer();

// Asks for a 1 MiB pipe when standard output is a pipe, so that a program
// that writes much goes on while its reader catches up.
void widen_output_pipe();

// What standard output takes before note_output_written widens its pipe.
inline constexpr std::size_t kWidenPipeAfter = 1024 * 1024;

namespace output_detail {
// What standard output may still take before its pipe is widened; 0 once
// that has been asked for.
inline std::size_t unwidened_room = kWidenPipeAfter;
}  // namespace output_detail

// A program that streams calls it each time it has handed `bytes` to
// `stream`. Once standard output has taken kWidenPipeAfter bytes its pipe is
// widened, once. A wide pipe counts against its user's allowance of pipe
// memory as long as its reader holds it, and a few dozen of them waiting on
// their readers leave every new pipe of the user a few KiB; a short run
// gains nothing from one, so it never asks.
inline void note_output_written(std::FILE* stream, std::size_t bytes) {
  if (stream != stdout || output_detail::unwidened_room == 0)
    return;
  if (bytes < output_detail::unwidened_room) {
    output_detail::unwidened_room -= bytes;
    return;
  }
  output_detail::unwidened_room = 0;
  widen_output_pipe();
}

// Keeps errno as the reason of the first failed write to standard output:
// the C library drops a buffer it could not write, so the final flush may
// succeed and no longer tell why.
void note_output_error(std::FILE* stream);

// True once a write to the stream has failed: a program that streams checks
// it each time its buffer may have been written out, and stops reading.
inline bool output_failed(std::FILE* stream) {
  if (ferror_unlocked(stream) == 0)
    return false;
  note_output_error(stream);
  return true;
}

// Flushes standard output. When that or any earlier write to it failed,
// writes "<program>: write error: <reason>" to standard error and returns 1
// in place of a 0 status; a non-zero status is returned unchanged.
int finish_output(const char* program, int status);

// finish_output, then exit with the status it returns.
[[noreturn]] void exit_after_output(const char* program, int status);

// For a loop that writes as it reads: once a write to standard output has
// failed, ends the run at once with the write error and status 1.
inline void stop_if_output_failed(const char* program) {
  if (output_failed(stdout))
    exit_after_output(program, 1);
}
