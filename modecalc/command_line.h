// The command line of modecalc: MODE FILE, --help or --version.
#pragma once

#include <cstdio>

// Runs modecalc on its arguments, with `out` and `err` for standard output
// and standard error, and returns the exit status. Messages name the program
// as argv[0] does. A failed write to `out` is left to the caller to report.
int run_command_line(int argc, char** argv, std::FILE* out, std::FILE* err);
