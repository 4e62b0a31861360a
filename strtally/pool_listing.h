// The numbered listing of a string pool file.
#pragma once

#include <cstdint>
#include <cstdio>

enum class PoolError {
  none,
  empty_file,
  no_checksum,
  no_digits,
  line_too_short,
  junk_after_checksum,
  read_failed,  // reading the pool failed; its reason is in ListingResult
};

// The message for an error, without its line feed.
const char* pool_error_message(PoolError error);

struct ListingResult {
  PoolError error;
  std::int64_t char_total;  // characters shown, as in the closing line
  int write_error = 0;      // errno of the failed write that stopped the listing
  int read_error = 0;       // errno of the failed read of the pool, if one failed
};

// Writes the 256 single-character strings, then every string of `pool`
// numbered from 256, then the closing total line. On an error the lines
// written so far stay in `out` and no total line is written. Reads `pool`
// once, front to back, keeping nothing of it. Once a write to `out` has
// failed the listing stops, within one output buffer of it, without reading
// to the end, as nothing more could reach the output: `write_error` then
// holds the reason, and `error` is none unless the pool's fault came first.
// A failed read of `pool` is never taken for its end: where the listing
// comes to it, or to a line it cut short, `error` is read_failed.
ListingResult write_listing(std::FILE* pool, std::FILE* out);
