// The end of every program: a run that lost output must not report success.
#pragma once

// Flushes standard output. When that or any earlier write to it failed,
// writes "<program>: write error: <reason>" to standard error and returns 1
// in place of a 0 status; a non-zero status is returned unchanged.
int finish_output(const char* program, int status);

// finish_output, then exit with the status it returns.
[[noreturn]] void exit_after_output(const char* program, int status);
