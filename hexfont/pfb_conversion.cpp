#include "pfb_conversion.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace {

constexpr int kSegmentMarker = 128;
constexpr int kTextSegment = 1;
constexpr int kBinarySegment = 2;
constexpr int kEndSegment = 3;
constexpr std::size_t kBytesPerLine = 30;  // 60 hexadecimal digits
constexpr std::size_t kInputSize = 1 << 16;
constexpr std::size_t kOutputSize = 1 << 17;

constexpr std::array<std::array<char, 2>, 256> make_hex_pairs() {
  constexpr char digits[] = "0123456789abcdef";
  std::array<std::array<char, 2>, 256> pairs{};
  for (std::size_t byte = 0; byte < 256; ++byte)
    pairs[byte] = {digits[byte >> 4], digits[byte & 0xf]};
  return pairs;
}
constexpr auto kHexPairs = make_hex_pairs();

// Block reads into a buffer of its own; once a read finds the end of the
// file or fails, no further read is tried.
class InputBuffer {
 public:
  explicit InputBuffer(std::FILE* file) : file_(file), data_(kInputSize) {}

  // The bytes read but not yet consumed, refilled when none are left; empty
  // at the end of the input or after a failed read.
  std::span<const unsigned char> available() {
    if (pos_ == len_ && !refill())
      return {};
    return std::span<const unsigned char>(data_).subspan(pos_, len_ - pos_);
  }
  void consume(std::size_t count) { pos_ += count; }
  int get() {
    if (pos_ == len_ && !refill())
      return EOF;
    return data_[pos_++];
  }
  int error() const { return error_; }

 private:
  bool refill() {
    if (done_)
      return false;
    errno = 0;
    len_ = std::fread(data_.data(), 1, data_.size(), file_);
    pos_ = 0;
    if (len_ == 0) {
      done_ = true;
      if (std::ferror(file_))
        error_ = errno != 0 ? errno : EIO;
    }
    return len_ != 0;
  }

  std::FILE* file_;
  std::vector<unsigned char> data_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool done_ = false;
  int error_ = 0;
};

// Collects output and hands it to the file in large blocks. After a failed
// write it takes nothing more.
class OutputBuffer {
 public:
  explicit OutputBuffer(std::FILE* file) : file_(file), data_(kOutputSize) {}

  // Makes room for at least `count` bytes (at most the buffer size).
  bool reserve(std::size_t count) { return data_.size() - used_ >= count || flush(); }
  std::size_t room() const { return data_.size() - used_; }
  char* tail() { return data_.data() + used_; }
  void advance(std::size_t count) { used_ += count; }
  void put(char c) { data_[used_++] = c; }

  bool flush() {
    if (error_ != 0)
      return false;
    if (used_ == 0)
      return true;
    errno = 0;
    if (std::fwrite(data_.data(), 1, used_, file_) != used_)
      error_ = errno != 0 ? errno : EIO;
    used_ = 0;
    return error_ == 0;
  }
  int error() const { return error_; }

 private:
  std::FILE* file_;
  std::vector<char> data_;
  std::size_t used_ = 0;
  int error_ = 0;
};

// Hexadecimal lines: a line feed after every 30th byte of the segment, with
// `line_bytes` the bytes already on the current line.
bool write_hex(OutputBuffer& out, std::span<const unsigned char> bytes, std::size_t& line_bytes) {
  while (!bytes.empty()) {
    if (!out.reserve(2 * kBytesPerLine + 1))
      return false;
    std::size_t count = std::min(bytes.size(), kBytesPerLine - line_bytes);
    char* at = out.tail();
    for (unsigned char byte : bytes.first(count)) {
      std::memcpy(at, kHexPairs[byte].data(), 2);
      at += 2;
    }
    line_bytes += count;
    if (line_bytes == kBytesPerLine) {
      *at++ = '\n';
      line_bytes = 0;
    }
    out.advance(static_cast<std::size_t>(at - out.tail()));
    bytes = bytes.subspan(count);
  }
  return true;
}

bool write_text(OutputBuffer& out, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    if (!out.reserve(1))
      return false;
    std::size_t count = std::min(bytes.size(), out.room());
    char* at = out.tail();
    for (unsigned char byte : bytes.first(count))
      *at++ = byte == '\r' ? '\n' : static_cast<char>(byte);
    out.advance(count);
    bytes = bytes.subspan(count);
  }
  return true;
}

}  // namespace

PfbResult convert_pfb_to_pfa(std::FILE* pfb, std::FILE* pfa, std::FILE* report) {
  InputBuffer in(pfb);
  OutputBuffer out(pfa);
  // Whatever was converted reaches the file on every way out; a failed
  // write outranks the other outcomes, as output was lost.
  auto finish = [&](PfbOutcome outcome, int segment_type = 0) -> PfbResult {
    if (!out.flush())
      return {PfbOutcome::write_error, 0, out.error()};
    int error_number = outcome == PfbOutcome::read_error ? in.error() : 0;
    return {outcome, segment_type, error_number};
  };
  auto input_ended = [&] {
    return finish(in.error() != 0 ? PfbOutcome::read_error : PfbOutcome::truncated);
  };

  for (;;) {
    int marker = in.get();
    if (marker != kSegmentMarker)
      return finish(marker == EOF && in.error() != 0 ? PfbOutcome::read_error
                                                     : PfbOutcome::not_pfb);
    int type = in.get();
    if (type == EOF && in.error() != 0)
      return finish(PfbOutcome::read_error);
    if (report != nullptr)
      std::fprintf(report, "Type: %d, ", type);
    if (type == kEndSegment) {
      if (report != nullptr)
        std::fputs("End of file\n", report);
      return finish(PfbOutcome::end_segment);
    }
    if (type != kTextSegment && type != kBinarySegment)
      return finish(PfbOutcome::unknown_type, type);

    std::uint32_t length = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      int byte = in.get();
      if (byte == EOF)
        return input_ended();
      length |= static_cast<std::uint32_t>(byte) << shift;
    }
    bool binary = type == kBinarySegment;
    if (report != nullptr)
      std::fprintf(report, " %s, length %lu\n", binary ? "binary data" : "plain text",
                   static_cast<unsigned long>(length));

    std::size_t line_bytes = 0;
    for (std::uint32_t remaining = length; remaining > 0;) {
      std::span<const unsigned char> chunk = in.available();
      if (chunk.empty())
        return input_ended();
      chunk = chunk.first(std::min<std::size_t>(chunk.size(), remaining));
      if (!(binary ? write_hex(out, chunk, line_bytes) : write_text(out, chunk)))
        return finish(PfbOutcome::write_error);
      in.consume(chunk.size());
      remaining -= static_cast<std::uint32_t>(chunk.size());
    }
    if (binary) {
      if (!out.reserve(1))
        return finish(PfbOutcome::write_error);
      out.put('\n');
    }
  }
}
