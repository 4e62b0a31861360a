// Conversion of a Type 1 font from its segmented binary form (PFB) to its
// ASCII form (PFA).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

enum class PfbOutcome {
  end_segment,   // the end segment was reached: the conversion is complete
  not_pfb,       // a segment did not start with the marker byte 128
  unknown_type,  // a segment type other than 1, 2 or 3 (-1: end of input)
  truncated,     // the input ended inside a segment's length or data
  read_error,    // reading the input failed
  write_error,   // writing the output failed
  no_memory,     // no room for the buffers: nothing was read
};

struct PfbResult {
  PfbOutcome outcome;
  int segment_type;  // for unknown_type
  int error_number;  // errno, for read_error and write_error
};

class InputBuffer;

// Frees the converter's memory, which comes from malloc: a `new` that fails
// throws, and with no memory left the throw itself aborts.
struct FreeMemory {
  void operator()(void* memory) const;
  void operator()(InputBuffer* buffer) const;
};

// One conversion, in two steps, so that the output need not exist before
// the input is known to be a font: `read_first_header` reads the first
// segment's header, and only when that is sound does the caller open the
// output and `convert` into it.
class PfbConverter {
 public:
  // `report`, when not null, gets one line per segment describing it.
  PfbConverter(std::FILE* pfb, std::FILE* report);
  ~PfbConverter();
  PfbConverter(const PfbConverter&) = delete;
  PfbConverter& operator=(const PfbConverter&) = delete;

  // Reads the first segment's header: its marker, its type and, for a text
  // or binary segment, its length. True when it is complete and of a known
  // type; otherwise the outcome says why, and the header has been reported.
  // Both buffers are in place before anything is read, so a converter
  // without them fails here, before an output is opened.
  bool read_first_header(PfbResult& failure);

  // Called once `read_first_header` found the header sound. Reports that
  // header, then writes each converted segment to `pfa`:
  // text segments with every carriage return turned into a line feed, binary
  // segments as lines of 60 lower-case hexadecimal digits (the count
  // restarts in every segment; each segment ends with a line feed). It stops
  // at the first failed write. Everything converted before an error has been
  // handed to `pfa` when this returns; nothing is written for the part of a
  // segment missing from a truncated input. Memory use is constant; bytes
  // after the end segment are ignored.
  PfbResult convert(std::FILE* pfa);

 private:
  struct Header {
    bool type_read = false;  // the type byte was read (EOF: the input ended)
    int type = 0;
    std::uint32_t length = 0;
    std::optional<PfbOutcome> failure;  // empty when the header is sound
  };
  Header read_header();
  void report_header(const Header& header);
  PfbResult result_of(const Header& header) const;

  std::unique_ptr<InputBuffer, FreeMemory> in_;
  std::unique_ptr<char, FreeMemory> output_;  // the output buffer's storage
  std::FILE* report_;
  Header first_{};
};

// Both steps at once, into an output that is already open.
PfbResult convert_pfb_to_pfa(std::FILE* pfb, std::FILE* pfa, std::FILE* report);
