// Conversion of a Type 1 font from its segmented binary form (PFB) to its
// ASCII form (PFA).
#pragma once

#include <cstdio>

enum class PfbOutcome {
  end_segment,     // the end segment was reached: the conversion is complete
  not_pfb,         // a segment did not start with the marker byte 128
  unknown_type,    // a segment type other than 1, 2 or 3 (-1: end of input)
  truncated,       // the input ended inside a segment's length or data
  read_error,      // reading the input failed
  write_error,     // writing the output failed
};

struct PfbResult {
  PfbOutcome outcome;
  int segment_type;   // for unknown_type
  int error_number;   // errno, for read_error and write_error
};

// Reads `pfb` segment by segment and writes each converted segment to `pfa`:
// text segments with every carriage return turned into a line feed, binary
// segments as lines of 60 lower-case hexadecimal digits (the count restarts
// in every segment; each segment ends with a line feed). When `report` is not
// null, one line per segment describes it there. Everything converted before
// an error has been handed to `pfa` when this returns; nothing is written for
// the part of a segment missing from a truncated input. Memory use is
// constant; bytes after the end segment are ignored.
PfbResult convert_pfb_to_pfa(std::FILE* pfb, std::FILE* pfa, std::FILE* report);
