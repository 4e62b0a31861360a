// hexfont's converter on arbitrary file contents, read from memory and
// converted into memory, in the two steps the program takes. Besides
// crashes, it compares the outcome, the output and the segment report with
// a plain byte-by-byte conversion of the same bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pfb_conversion.h"

namespace {

void check(bool condition) {
  if (!condition)
    __builtin_trap();
}

struct Expected {
  PfbOutcome outcome = PfbOutcome::end_segment;
  int segment_type = 0;
  std::string pfa;
  std::string report;
};

// One byte at a time, no buffers: the converter's output must not depend on
// where its blocks begin and end.
Expected convert_slowly(std::string_view pfb) {
  Expected e;
  std::size_t at = 0;
  auto next = [&]() -> int {
    return at < pfb.size() ? static_cast<unsigned char>(pfb[at++]) : EOF;
  };
  char line[64];
  for (;;) {
    if (next() != 128) {
      e.outcome = PfbOutcome::not_pfb;
      return e;
    }
    int type = next();
    e.report += "Type: " + std::to_string(type) + ", ";
    if (type == 3) {
      e.report += "End of file\n";
      return e;
    }
    if (type != 1 && type != 2) {
      e.outcome = PfbOutcome::unknown_type;
      e.segment_type = type;
      return e;
    }
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) {
      int byte = next();
      if (byte == EOF) {
        e.outcome = PfbOutcome::truncated;
        return e;
      }
      length |= static_cast<std::uint32_t>(byte) << (8 * i);
    }
    e.report += std::string(type == 2 ? " binary data" : " plain text") + ", length " +
                std::to_string(length) + "\n";
    for (std::uint32_t i = 0; i < length; ++i) {
      int byte = next();
      if (byte == EOF) {
        e.outcome = PfbOutcome::truncated;
        return e;
      }
      if (type == 1) {
        e.pfa += byte == '\r' ? '\n' : static_cast<char>(byte);
      } else {
        std::snprintf(line, sizeof line, "%02x", static_cast<unsigned>(byte));
        e.pfa += line;
        if ((i + 1) % 30 == 0)
          e.pfa += '\n';
      }
    }
    if (type == 2)
      e.pfa += '\n';
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty memory stream still needs a buffer to point at.
  static char empty[1];
  void* bytes = size == 0 ? static_cast<void*>(empty) : const_cast<std::uint8_t*>(data);
  std::FILE* in = fmemopen(bytes, size, "rb");
  char* pfa = nullptr;
  std::size_t pfa_size = 0;
  std::FILE* out = open_memstream(&pfa, &pfa_size);
  char* report = nullptr;
  std::size_t report_size = 0;
  std::FILE* report_stream = open_memstream(&report, &report_size);
  if (in == nullptr || out == nullptr || report_stream == nullptr)
    std::abort();

  PfbResult result{};
  bool opened = false;  // whether the program would open its output
  {
    PfbConverter converter(in, report_stream);
    if (converter.read_first_header(result)) {
      opened = true;
      result = converter.convert(out);
    }
  }
  std::fclose(in);
  std::fclose(out);
  std::fclose(report_stream);

  Expected expected = convert_slowly(std::string_view(reinterpret_cast<const char*>(data), size));
  check(result.outcome == expected.outcome);
  check(result.segment_type == expected.segment_type);
  check(std::string_view(pfa, pfa_size) == expected.pfa);
  check(std::string_view(report, report_size) == expected.report);
  // The output is opened exactly when the input starts with a whole segment
  // header of a known type.
  bool sound_header = size >= 2 && data[0] == 128 &&
                      (data[1] == 3 || ((data[1] == 1 || data[1] == 2) && size >= 6));
  check(opened == sound_header);
  check(opened || pfa_size == 0);
  std::free(pfa);
  std::free(report);
  return 0;
}
