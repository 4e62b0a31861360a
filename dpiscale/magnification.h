// Magnification steps (powers of 1.2) and resolutions in dots per inch.
#pragma once

#include <cstdio>
#include <optional>

struct ScaleSettings {
  bool reverse_mode = false;       // resolutions in, magsteps out
  float base_resolution = 300.0f;  // dots per inch at magstep 0
};

// A size or resolution as typed: read as a double (text that is not a
// number counts as 0) and kept in single precision.
float parse_size(const char* text);

// One result: a whole number, or a magstep whose tenths digit is not 0.
struct ScaleResult {
  bool has_tenths;
  int whole;      // when !has_tenths
  float magstep;  // when has_tenths
};

// Normal mode: the resolution of magstep `size`, rounded to a whole number.
// Reverse mode: the magstep of resolution `size`, rounded to a tenth with
// halves away from zero. Nothing when the result is not a finite number or
// does not fit an int (in reverse mode, a resolution or base of 0 or below).
std::optional<ScaleResult> scale(float size, const ScaleSettings& settings);

// Writes the result followed by `separator`.
void write_result(std::FILE* out, const ScaleResult& result, char separator);
