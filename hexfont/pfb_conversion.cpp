#include "pfb_conversion.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>

namespace {

constexpr int kSegmentMarker = 128;
constexpr int kTextSegment = 1;
constexpr int kBinarySegment = 2;
constexpr int kEndSegment = 3;
constexpr std::size_t kBytesPerLine = 30;  // 60 hexadecimal digits
// Reads of 256 KiB and writes of 1 MiB: each write into a file costs the
// file system some bookkeeping, which showed in the run time at 128 KiB.
constexpr std::size_t kInputSize = 1 << 18;
constexpr std::size_t kOutputSize = 1 << 20;

constexpr std::array<std::array<char, 2>, 256> make_hex_pairs() {
  constexpr char digits[] = "0123456789abcdef";
  std::array<std::array<char, 2>, 256> pairs{};
  for (std::size_t byte = 0; byte < 256; ++byte)
    pairs[byte] = {digits[byte >> 4], digits[byte & 0xf]};
  return pairs;
}
constexpr auto kHexPairs = make_hex_pairs();

// Collects output in `data` (kOutputSize bytes) and hands it to the file in
// large blocks. After a failed write it takes nothing more.
class OutputBuffer {
 public:
  OutputBuffer(std::FILE* file, char* data) : file_(file), data_(data) {}

  // Makes room for at least `count` bytes (at most the buffer size).
  bool reserve(std::size_t count) { return kOutputSize - used_ >= count || flush(); }
  std::size_t room() const { return kOutputSize - used_; }
  char* tail() { return data_ + used_; }
  void advance(std::size_t count) { used_ += count; }
  void put(char c) { data_[used_++] = c; }

  bool flush() {
    if (error_ != 0)
      return false;
    if (used_ == 0)
      return true;
    errno = 0;
    if (std::fwrite(data_, 1, used_, file_) != used_)
      error_ = errno != 0 ? errno : EIO;
    used_ = 0;
    return error_ == 0;
  }
  int error() const { return error_; }

 private:
  std::FILE* file_;
  char* data_;
  std::size_t used_ = 0;
  int error_ = 0;
};

// Sixteen bytes side by side, in the compiler's portable vector type: the
// encoding of a whole line then takes a few instructions instead of a table
// look-up per byte, which was a quarter of the run time.
using Bytes16 = unsigned char __attribute__((vector_size(16)));

// The 32 digits of in[0..16) into out[0..32).
void put_hex16(const unsigned char* in, char* out) {
  Bytes16 bytes;
  std::memcpy(&bytes, in, sizeof bytes);
  Bytes16 high = bytes >> 4;
  Bytes16 low = bytes & 0xf;
  // Each byte's high digit, then its low one.
  Bytes16 first = __builtin_shufflevector(high, low, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6,
                                          22, 7, 23);
  Bytes16 second = __builtin_shufflevector(high, low, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29,
                                           14, 30, 15, 31);
  // 0-9 become '0'-'9', 10-15 'a'-'f'; a comparison gives all ones where true.
  // In place: a vector passed or returned by value follows an ABI of its own
  // on a processor without vector registers (32-bit x86 without SSE).
  auto to_digits = [](Bytes16& values) {
    constexpr unsigned char kLetterGap = 'a' - '9' - 1;
    values += '0' + ((Bytes16)(values > 9) & kLetterGap);
  };
  to_digits(first);
  to_digits(second);
  std::memcpy(out, &first, sizeof first);
  std::memcpy(out + 16, &second, sizeof second);
}

// Hexadecimal lines: a line feed after every 30th byte of the segment, with
// `line_bytes` the bytes already on the current line.
bool write_hex(OutputBuffer& out, std::span<const unsigned char> bytes, std::size_t& line_bytes) {
  while (!bytes.empty()) {
    if (!out.reserve(2 * kBytesPerLine + 1))
      return false;
    std::size_t count = std::min(bytes.size(), kBytesPerLine - line_bytes);
    char* at = out.tail();
    if (count == kBytesPerLine) {
      // A whole line in two overlapping halves: bytes 14 and 15 are in both
      // and come out the same either time.
      put_hex16(bytes.data(), at);
      put_hex16(bytes.data() + kBytesPerLine - 16, at + 2 * (kBytesPerLine - 16));
      at += 2 * kBytesPerLine;
    } else {
      for (unsigned char byte : bytes.first(count)) {
        std::memcpy(at, kHexPairs[byte].data(), 2);
        at += 2;
      }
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

// Block reads into a buffer of its own; once a read finds the end of the
// file or fails, no further read is tried.
class InputBuffer {
 public:
  explicit InputBuffer(std::FILE* file) : file_(file) {}
  bool has_memory() const { return data_ != nullptr; }

  // The bytes read but not yet consumed, refilled when none are left; empty
  // at the end of the input or after a failed read.
  std::span<const unsigned char> available() {
    if (pos_ == len_ && !refill())
      return {};
    return {data_.get() + pos_, len_ - pos_};
  }
  void consume(std::size_t count) { pos_ += count; }
  int get() {
    if (pos_ == len_ && !refill())
      return EOF;
    return data_.get()[pos_++];
  }
  int error() const { return error_; }

 private:
  bool refill() {
    if (done_)
      return false;
    errno = 0;
    len_ = std::fread(data_.get(), 1, kInputSize, file_);
    pos_ = 0;
    if (len_ == 0) {
      done_ = true;
      if (std::ferror(file_))
        error_ = errno != 0 ? errno : EIO;
    }
    return len_ != 0;
  }

  std::FILE* file_;
  // Left uninitialised, as is the output buffer: a small font never touches
  // most of them.
  std::unique_ptr<unsigned char, FreeMemory> data_{
      static_cast<unsigned char*>(std::malloc(kInputSize))};
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool done_ = false;
  int error_ = 0;
};

void FreeMemory::operator()(void* memory) const { std::free(memory); }

void FreeMemory::operator()(InputBuffer* buffer) const {
  buffer->~InputBuffer();
  std::free(buffer);
}

namespace {

// An InputBuffer in memory from malloc; null when there is none.
std::unique_ptr<InputBuffer, FreeMemory> make_input_buffer(std::FILE* file) {
  void* memory = std::malloc(sizeof(InputBuffer));
  return std::unique_ptr<InputBuffer, FreeMemory>(memory ? new (memory) InputBuffer(file)
                                                         : nullptr);
}

}  // namespace

PfbConverter::PfbConverter(std::FILE* pfb, std::FILE* report)
    : in_(make_input_buffer(pfb)),
      output_(static_cast<char*>(std::malloc(kOutputSize))),
      report_(report) {}

PfbConverter::~PfbConverter() = default;

PfbConverter::Header PfbConverter::read_header() {
  Header header;
  int marker = in_->get();
  if (marker != kSegmentMarker) {
    header.failure = marker == EOF && in_->error() != 0 ? PfbOutcome::read_error
                                                        : PfbOutcome::not_pfb;
    return header;
  }
  header.type = in_->get();
  if (header.type == EOF && in_->error() != 0) {
    header.failure = PfbOutcome::read_error;
    return header;
  }
  header.type_read = true;
  if (header.type == kEndSegment)
    return header;
  if (header.type != kTextSegment && header.type != kBinarySegment) {
    header.failure = PfbOutcome::unknown_type;
    return header;
  }
  for (int shift = 0; shift < 32; shift += 8) {
    int byte = in_->get();
    if (byte == EOF) {
      header.failure = in_->error() != 0 ? PfbOutcome::read_error : PfbOutcome::truncated;
      return header;
    }
    header.length |= static_cast<std::uint32_t>(byte) << shift;
  }
  return header;
}

// As much of the description as the reading of the header reached: the type
// once its byte was read, the kind and the length once the whole header was.
void PfbConverter::report_header(const Header& header) {
  if (report_ == nullptr || !header.type_read)
    return;
  std::fprintf(report_, "Type: %d, ", header.type);
  if (header.failure)
    return;
  if (header.type == kEndSegment)
    std::fputs("End of file\n", report_);
  else
    std::fprintf(report_, " %s, length %lu\n",
                 header.type == kBinarySegment ? "binary data" : "plain text",
                 static_cast<unsigned long>(header.length));
}

PfbResult PfbConverter::result_of(const Header& header) const {
  PfbOutcome outcome = header.failure.value_or(PfbOutcome::end_segment);
  return {outcome, outcome == PfbOutcome::unknown_type ? header.type : 0,
          outcome == PfbOutcome::read_error ? in_->error() : 0};
}

bool PfbConverter::read_first_header(PfbResult& failure) {
  if (!in_ || !in_->has_memory() || !output_) {
    failure = {PfbOutcome::no_memory, 0, 0};
    return false;
  }
  first_ = read_header();
  if (!first_.failure)
    return true;
  report_header(first_);
  failure = result_of(first_);
  return false;
}

PfbResult PfbConverter::convert(std::FILE* pfa) {
  OutputBuffer out(pfa, output_.get());
  // Whatever was converted reaches the file on every way out; a failed
  // write outranks the other outcomes, as output was lost.
  auto finish = [&](PfbResult result) -> PfbResult {
    if (!out.flush())
      return {PfbOutcome::write_error, 0, out.error()};
    return result;
  };

  for (Header header = first_;; header = read_header()) {
    report_header(header);
    if (header.failure || header.type == kEndSegment)
      return finish(result_of(header));

    bool binary = header.type == kBinarySegment;
    std::size_t line_bytes = 0;
    for (std::uint32_t remaining = header.length; remaining > 0;) {
      std::span<const unsigned char> chunk = in_->available();
      if (chunk.empty()) {
        header.failure = in_->error() != 0 ? PfbOutcome::read_error : PfbOutcome::truncated;
        return finish(result_of(header));
      }
      chunk = chunk.first(std::min<std::size_t>(chunk.size(), remaining));
      if (!(binary ? write_hex(out, chunk, line_bytes) : write_text(out, chunk)))
        return finish({PfbOutcome::write_error, 0, 0});
      in_->consume(chunk.size());
      remaining -= static_cast<std::uint32_t>(chunk.size());
    }
    if (binary) {
      if (!out.reserve(1))
        return finish({PfbOutcome::write_error, 0, 0});
      out.put('\n');
    }
  }
}

PfbResult convert_pfb_to_pfa(std::FILE* pfb, std::FILE* pfa, std::FILE* report) {
  PfbConverter converter(pfb, report);
  PfbResult failure{};
  if (!converter.read_first_header(failure))
    return failure;
  return converter.convert(pfa);
}
