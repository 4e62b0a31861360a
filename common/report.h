// The diagnostics of the font converter and the magnification calculator.
// The caller's format is the whole message: its own prefix, if any, and its
// own line end. Nothing is added.
#pragma once

// Writes the message to standard error and ends the process with status 1.
// The normal exit flushes every open stream, so output already written to an
// open file stays there.
[[noreturn, gnu::format(printf, 1, 2)]] void report_fatal(const char* format, ...);

// Writes the message to standard error, flushes standard error and returns.
[[gnu::format(printf, 1, 2)]] void report_message(const char* format, ...);
