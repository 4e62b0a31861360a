#include "raster_box.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "malloc_buffer.h"

namespace {

// Header lines go through a line buffer of 1024 bytes: a longer line is
// seen as pieces of 1023 bytes, each piece a line of its own.
constexpr std::size_t kLineBuffer = 1024;

// The input is read through one buffer of this size, whatever the length
// of a row: large enough for few system calls, small enough to stay in the
// processor's cache while its bytes are scanned.
constexpr std::size_t kReadBuffer = 128 * 1024;

// The input, read through one buffer: the header a byte at a time, then the
// raster a buffer at a time, scanned where it lies. With the stream's own
// buffering off, every read goes straight into this buffer (page-aligned,
// at offsets of the input that are multiples of its size), which makes
// reading a file cost little more than the kernel's copy.
class Input {
 public:
  Input(std::FILE* stream, std::span<unsigned char> buffer) : stream_(stream), buffer_(buffer) {}

  // The next byte, or EOF.
  int get() {
    if (next_ == end_ && !fill())
      return EOF;
    return buffer_[next_++];
  }

  // The bytes not yet taken, as many as the buffer holds; empty at the end
  // of the input. They stay valid until the next call.
  std::span<unsigned char> take_block() {
    if (next_ == end_ && !fill())
      return {};
    std::span<unsigned char> block = buffer_.subspan(next_, end_ - next_);
    next_ = end_;
    return block;
  }

  // Bytes taken from the start of the input.
  std::uint64_t position() const { return buffer_start_ + next_; }
  bool failed() const { return failed_; }
  int error_number() const { return error_number_; }

 private:
  // Refills the buffer; false at the end of the input. A short read is the
  // end, whether the input ended or failed.
  bool fill() {
    if (ended_)
      return false;
    buffer_start_ += end_;
    next_ = 0;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), stream_);
    if (end_ < buffer_.size()) {
      ended_ = true;
      if (std::ferror(stream_)) {
        failed_ = true;
        error_number_ = errno;
      }
    }
    return end_ > 0;
  }

  std::FILE* stream_;
  std::span<unsigned char> buffer_;
  std::size_t next_ = 0;  // the next byte to take
  std::size_t end_ = 0;   // the bytes in the buffer
  std::uint64_t buffer_start_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  int error_number_ = 0;
};

class HeaderReader {
 public:
  explicit HeaderReader(Input& input) : input_(input) {}

  // Reads the next line (or piece); false at the end of the input, and when
  // a read fails: a line cut short by the failure may look like another
  // (a height of 0 for 05, no number where one follows).
  bool next_line() {
    length_ = 0;
    while (length_ < kLineBuffer - 1) {
      int c = input_.get();
      if (c == EOF && input_.failed())
        return false;
      if (c == EOF)
        break;
      text_[length_++] = static_cast<char>(c);
      if (c == '\n')
        break;
    }
    return length_ > 0;
  }

  // The next line that is not a comment. A comment is skipped whole,
  // however long it is: its later pieces are no header lines.
  bool next_content_line() {
    while (next_line()) {
      if (text_[0] != '#')
        return true;
      skip_rest_of_line();
    }
    return false;
  }

  std::string_view line() const { return {text_.data(), length_}; }

  // Why the input ended: a read failure, or the end of a file that does not
  // hold a whole header.
  ScanStatus end_status(int& error_number) const {
    if (!input_.failed())
      return ScanStatus::not_in_format;
    error_number = input_.error_number();
    return ScanStatus::read_error;
  }

 private:
  void skip_rest_of_line() {
    if (text_[length_ - 1] == '\n')
      return;
    for (int c = input_.get(); c != EOF && c != '\n'; c = input_.get()) {
    }
  }

  Input& input_;
  std::array<char, kLineBuffer> text_{};
  std::size_t length_ = 0;
};

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// An unsigned decimal number after optional white space, taken from the
// front of `text`. Signs and values above 2^32 - 1 are refused.
bool take_number(std::string_view& text, std::uint32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i]))
    ++i;
  std::size_t digits_start = i;
  std::uint64_t number = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    number = number * 10 + static_cast<unsigned>(text[i] - '0');
    if (number > std::numeric_limits<std::uint32_t>::max())
      return false;
    ++i;
  }
  if (i == digits_start)
    return false;
  text.remove_prefix(i);
  value = static_cast<std::uint32_t>(number);
  return true;
}

constexpr std::uint32_t kMaxMaxval = 65535;

std::uint64_t load_word(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Offsets, within a word, of its first and last non-zero byte in memory order.
std::size_t first_byte_set(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<std::size_t>(std::countr_zero(word)) / 8;
  else
    return static_cast<std::size_t>(std::countl_zero(word)) / 8;
}
std::size_t last_byte_set(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little)
    return 7 - static_cast<std::size_t>(std::countl_zero(word)) / 8;
  else
    return 7 - static_cast<std::size_t>(std::countr_zero(word)) / 8;
}

unsigned char pattern_byte(std::uint64_t pattern, std::size_t offset) {
  unsigned char bytes[8];
  std::memcpy(bytes, &pattern, sizeof bytes);
  return bytes[offset % 8];
}

std::uint64_t repeat_bytes(unsigned char first, unsigned char second) {
  unsigned char bytes[8] = {first, second, first, second, first, second, first, second};
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The first and the last byte of `bytes` that differ from the eight bytes
// of `pattern` repeated, testing four words a step. `bytes` starts at a
// multiple of 8 from the start of the row, where the pattern lines up.
std::size_t first_word_difference(std::span<const unsigned char> bytes, std::uint64_t pattern) {
  const unsigned char* p = bytes.data();
  std::size_t n = bytes.size();
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    std::uint64_t d0 = load_word(p + i) ^ pattern;
    std::uint64_t d1 = load_word(p + i + 8) ^ pattern;
    std::uint64_t d2 = load_word(p + i + 16) ^ pattern;
    std::uint64_t d3 = load_word(p + i + 24) ^ pattern;
    if ((d0 | d1 | d2 | d3) == 0)
      continue;
    if (d0 != 0)
      return i + first_byte_set(d0);
    if (d1 != 0)
      return i + 8 + first_byte_set(d1);
    if (d2 != 0)
      return i + 16 + first_byte_set(d2);
    return i + 24 + first_byte_set(d3);
  }
  for (; i + 8 <= n; i += 8) {
    std::uint64_t d = load_word(p + i) ^ pattern;
    if (d != 0)
      return i + first_byte_set(d);
  }
  for (; i < n; ++i)
    if (p[i] != pattern_byte(pattern, i))
      return i;
  return no_difference;
}

std::size_t last_word_difference(std::span<const unsigned char> bytes, std::uint64_t pattern) {
  const unsigned char* p = bytes.data();
  std::size_t n = bytes.size();
  // Words are taken at multiples of 8, so the bytes after the last whole
  // word come first.
  std::size_t words_end = n - n % 8;
  for (std::size_t i = n; i > words_end; --i)
    if (p[i - 1] != pattern_byte(pattern, i - 1))
      return i - 1;
  std::size_t i = words_end;
  for (; i >= 32; i -= 32) {
    std::uint64_t d0 = load_word(p + i - 32) ^ pattern;
    std::uint64_t d1 = load_word(p + i - 24) ^ pattern;
    std::uint64_t d2 = load_word(p + i - 16) ^ pattern;
    std::uint64_t d3 = load_word(p + i - 8) ^ pattern;
    if ((d0 | d1 | d2 | d3) == 0)
      continue;
    if (d3 != 0)
      return i - 8 + last_byte_set(d3);
    if (d2 != 0)
      return i - 16 + last_byte_set(d2);
    if (d1 != 0)
      return i - 24 + last_byte_set(d1);
    return i - 32 + last_byte_set(d0);
  }
  for (; i >= 8; i -= 8) {
    std::uint64_t d = load_word(p + i - 8) ^ pattern;
    if (d != 0)
      return i - 8 + last_byte_set(d);
  }
  return no_difference;
}

// The background of a row seen from an even (`parity` 0) or an odd offset.
Background background_of(const ImageHeader& header, unsigned parity) {
  if (header.format == ImageFormat::bitmap)
    return {0, 0};
  if (header.maxval > 255) {  // two-byte samples, most significant byte first
    auto high = static_cast<unsigned char>(header.maxval >> 8);
    auto low = static_cast<unsigned char>(header.maxval & 0xff);
    return parity == 0 ? Background(high, low) : Background(low, high);
  }
  auto sample = static_cast<unsigned char>(header.maxval);
  return {sample, sample};
}

}  // namespace

std::uint64_t row_bytes(const ImageHeader& header) {
  std::uint64_t width = header.width;
  if (header.format == ImageFormat::bitmap)
    return (width + 7) / 8;
  return header.maxval > 255 ? 6 * width : 3 * width;
}

Background::Background(unsigned char even, unsigned char odd) : word_(repeat_bytes(even, odd)) {
  for (std::size_t i = 0; i < kBlock; i += 2) {
    block_[i] = even;
    block_[i + 1] = odd;
  }
}

std::size_t Background::first_difference(std::span<const unsigned char> bytes) const {
  std::size_t i = 0;
  while (i + kBlock <= bytes.size() && std::memcmp(bytes.data() + i, block_.data(), kBlock) == 0)
    i += kBlock;
  std::size_t end = std::min(bytes.size(), i + kBlock);
  std::size_t found = first_word_difference(bytes.subspan(i, end - i), word_);
  return found == no_difference ? found : i + found;
}

std::size_t Background::last_difference(std::span<const unsigned char> bytes) const {
  // Blocks lie at multiples of kBlock from the start; the bytes after the
  // last whole block come first.
  std::size_t blocks_end = bytes.size() - bytes.size() % kBlock;
  std::size_t found = last_word_difference(bytes.subspan(blocks_end), word_);
  if (found != no_difference)
    return blocks_end + found;
  std::size_t i = blocks_end;
  while (i > 0 && std::memcmp(bytes.data() + i - kBlock, block_.data(), kBlock) == 0)
    i -= kBlock;
  if (i == 0)
    return no_difference;
  return i - kBlock + last_word_difference(bytes.subspan(i - kBlock, kBlock), word_);
}

RasterScanner::RasterScanner(const ImageHeader& header)
    : format_(header.format),
      height_(header.height),
      row_length_(row_bytes(header)),
      bytes_per_pixel_(header.maxval > 255 ? 6 : 3),
      padding_mask_(0xff),
      even_background_(background_of(header, 0)),
      odd_background_(background_of(header, 1)) {
  unsigned used_bits = header.width % 8;
  if (format_ == ImageFormat::bitmap && used_bits != 0)
    padding_mask_ = static_cast<unsigned char>(0xff << (8 - used_bits));
}

void RasterScanner::take(std::span<unsigned char> bytes) {
  while (!bytes.empty() && rows_done_ < height_ && row_length_ > 0) {
    std::uint64_t wanted = row_length_ - offset_;
    std::size_t n = wanted < bytes.size() ? static_cast<std::size_t>(wanted) : bytes.size();
    take_piece(bytes.first(n));
    bytes = bytes.subspan(n);
    if (offset_ == row_length_)
      end_row();
  }
}

// A piece of the current row, which it completes or not.
void RasterScanner::take_piece(std::span<unsigned char> piece) {
  std::uint64_t start = offset_;
  offset_ += piece.size();
  if (format_ == ImageFormat::bitmap && offset_ == row_length_)
    piece.back() &= padding_mask_;
  const Background& background = start % 2 == 0 ? even_background_ : odd_background_;
  if (first_ == kNone) {
    std::size_t first = background.first_difference(piece);
    if (first == no_difference)
      return;
    first_ = start + first;
    first_byte_ = piece[first];
  }
  // The last difference of a piece lies after its first; a piece without
  // one changes nothing.
  std::size_t last = background.last_difference(piece);
  if (last != no_difference) {
    last_ = start + last;
    last_byte_ = piece[last];
  }
}

void RasterScanner::end_row() {
  std::uint32_t y = rows_done_++;
  offset_ = 0;
  if (first_ == kNone)
    return;
  std::uint32_t left = pixel_of(first_, first_byte_, true);
  std::uint32_t right = pixel_of(last_, last_byte_, false);
  first_ = last_ = kNone;
  if (!ink_.found) {
    ink_ = {true, left, right, y, y};
    return;
  }
  // The widest row need not be the last one with ink.
  ink_.xmin = std::min(ink_.xmin, left);
  ink_.xmax = std::max(ink_.xmax, right);
  ink_.ymax = y;
}

// The pixel of the ink in `byte`, the row's byte at `offset`: in a bitmap
// byte the first (leftmost) or the last of its ink bits.
std::uint32_t RasterScanner::pixel_of(std::uint64_t offset, unsigned char byte,
                                      bool leftmost) const {
  if (format_ == ImageFormat::pixmap)
    return static_cast<std::uint32_t>(offset / bytes_per_pixel_);
  unsigned bit = leftmost ? std::countl_zero(byte) : 7 - std::countr_zero(byte);
  return static_cast<std::uint32_t>(offset * 8 + bit);
}

namespace {

ScanStatus read_header(Input& input, ImageHeader& header, int& error_number) {
  HeaderReader reader(input);
  // Whatever comes before the magic line is skipped; the magic stands alone.
  for (;;) {
    if (!reader.next_line())
      return reader.end_status(error_number);
    if (reader.line() == "P4\n") {
      header.format = ImageFormat::bitmap;
      break;
    }
    if (reader.line() == "P6\n") {
      header.format = ImageFormat::pixmap;
      break;
    }
  }

  if (!reader.next_content_line())
    return reader.end_status(error_number);
  std::string_view size_line = reader.line();
  if (!take_number(size_line, header.width) || !take_number(size_line, header.height))
    return ScanStatus::not_in_format;

  if (header.format == ImageFormat::pixmap) {
    if (!reader.next_content_line())
      return reader.end_status(error_number);
    std::string_view maxval_line = reader.line();
    if (!take_number(maxval_line, header.maxval) || header.maxval == 0 ||
        header.maxval > kMaxMaxval)
      return ScanStatus::not_in_format;
  }
  return ScanStatus::complete;
}

}  // namespace

ScanStatus read_header(std::FILE* input, ImageHeader& header, int& error_number) {
  std::array<unsigned char, kLineBuffer> buffer;
  Input in(input, buffer);
  return read_header(in, header, error_number);
}

ScanResult scan_image(std::FILE* stream) {
  MallocBuffer buffer(static_cast<unsigned char*>(std::aligned_alloc(4096, kReadBuffer)));
  ScanResult result;
  if (!buffer) {
    result.status = ScanStatus::no_memory;
    return result;
  }
  Input input(stream, {buffer.get(), kReadBuffer});
  result.status = read_header(input, result.header, result.error_number);
  if (result.status != ScanStatus::complete)
    return result;
  result.raster_offset = input.position();

  RasterScanner scanner(result.header);
  // Rows of no bytes (width 0) are never complete: the input is read to
  // its end, and the raster counts as cut short.
  while (!scanner.complete()) {
    std::span<unsigned char> block = input.take_block();
    if (block.empty())
      break;
    scanner.take(block);
  }
  if (!scanner.complete()) {
    if (input.failed()) {
      result.error_number = input.error_number();
      result.status = ScanStatus::read_error;
      return result;
    }
    result.status = ScanStatus::cut_short;
  }
  result.ink = scanner.ink();
  // The rest of the input is read, so that a program writing into a pipe
  // sees all of its output taken.
  while (!input.take_block().empty()) {
  }
  return result;
}

BoundingBox compute_box(const ImageHeader& header, const InkExtremes& ink, std::uint64_t resolution,
                        bool tight) {
  BoundingBox box;
  if (!ink.found || resolution == 0)
    return box;
  // PostScript y grows upwards while rows are counted downwards. The
  // products need 64 bits: a 32-bit width or height times 72 does not fit.
  std::uint64_t height = header.height;
  std::uint64_t last_row = height == 0 ? 0 : height - 1;
  const std::uint64_t dots[4] = {
      // cppcheck-suppress constStatement ; a braced cast, not a comma expression
      std::uint64_t{ink.xmin} * 72,
      (last_row - ink.ymax) * 72,
      (std::uint64_t{ink.xmax} + 1) * 72,
      (height - ink.ymin) * 72,
  };
  for (int edge = 0; edge < 4; ++edge) {
    std::uint64_t points = dots[edge] / resolution;
    bool has_fraction = dots[edge] % resolution != 0;
    double exact = static_cast<double>(dots[edge]) / static_cast<double>(resolution);
    bool lower_left = edge < 2;
    if (tight) {
      box.whole[edge] = lower_left || !has_fraction ? points : points + 1;
      box.exact[edge] = exact;
    } else if (lower_left) {
      box.whole[edge] = points == 0 ? 0 : points - 1;
      box.exact[edge] = exact - 0.000001 < 0 ? exact : exact - 0.000001;
    } else {
      box.whole[edge] = points + 1;
      box.exact[edge] = exact + 0.000001;
    }
  }
  return box;
}

void write_box(std::FILE* out, const BoundingBox& box) {
  std::fprintf(out, "%%%%BoundingBox: %llu %llu %llu %llu\n",
               static_cast<unsigned long long>(box.whole[0]),
               static_cast<unsigned long long>(box.whole[1]),
               static_cast<unsigned long long>(box.whole[2]),
               static_cast<unsigned long long>(box.whole[3]));
  std::fprintf(out, "%%%%HiResBoundingBox: %f %f %f %f\n", box.exact[0], box.exact[1], box.exact[2],
               box.exact[3]);
}
