#include "pool_listing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "output.h"

namespace {

// The external and internal character codes are the same byte for every
// value, so bytes go from the pool to the listing unchanged.

// The buffers of the reader and of the listing live in static storage, not
// on the stack: under a tight address-space limit the stack may not grow by
// their 72 KiB, and a run that cannot grow its stack dies of a signal
// instead of ending with a message. One listing runs at a time. The
// listing's buffer is small, as the output stream's own large buffer makes
// the write calls: a short run touches few pages, each costing a fault.
std::array<unsigned char, 1 << 16> pool_bytes;
std::array<char, 1 << 13> listing_bytes;

// A buffered reader that keeps a whole string line in view ahead of it
// when the file has one, so that a line is worked on where it lies in the
// buffer. Once a read finds the end of the file (or fails) it stays at the
// end, as a stream's end-of-file indicator does; a failure is kept with its
// reason.
class PoolReader {
 public:
  // The bytes kept in view: two digits, the longest string and a CR LF,
  // with the 112 bytes that copy_string reads past a quote in the string's
  // last place.
  static constexpr std::size_t kLookAhead = 2 + 99 + 112 + 2;

  explicit PoolReader(std::FILE* file) : file_(file) {}

  // The bytes not yet consumed: at least kLookAhead of them, or all that
  // is left of the file. Empty only at the end.
  std::string_view ahead() {
    if (len_ - pos_ < kLookAhead)
      refill();
    return {reinterpret_cast<const char*>(buffer_.data() + pos_), len_ - pos_};
  }
  void advance(std::size_t count) { pos_ += count; }

  int peek() {
    std::string_view bytes = ahead();
    return bytes.empty() ? EOF : static_cast<unsigned char>(bytes.front());
  }
  int get() {
    int c = peek();
    if (c != EOF)
      ++pos_;
    return c;
  }
  bool at_file_end() { return peek() == EOF; }
  int read_error() const { return read_error_; }
  // True when a failed read ended the bytes and none of those left is a
  // line end: the line at hand, or the end of the file met here, is the
  // failure's doing. It reads nothing more.
  bool cut_by_failure() {
    return read_error_ != 0 && ahead().find_first_of("\n\r") == std::string_view::npos;
  }
  // Consumes the rest of the line and its end: LF, CR LF or a lone CR.
  void skip_to_next_line() {
    for (;;) {
      int c = get();
      if (c == EOF || c == '\n')
        return;
      if (c == '\r') {
        if (peek() == '\n')
          get();
        return;
      }
    }
  }

 private:
  // Moves the bytes not yet consumed to the front and reads behind them.
  void refill() {
    if (at_end_ || file_ == nullptr)
      return;
    std::memmove(buffer_.data(), buffer_.data() + pos_, len_ - pos_);
    len_ -= pos_;
    pos_ = 0;
    errno = 0;
    std::size_t got = std::fread(buffer_.data() + len_, 1, buffer_.size() - len_, file_);
    len_ += got;
    // Once a read has failed nothing more is read: the bytes after it are
    // unknown. Nor is the end of the file asked for twice.
    if (std::ferror(file_))
      read_error_ = errno != 0 ? errno : EIO;
    at_end_ = got == 0 || read_error_ != 0 || std::feof(file_);
  }

  std::FILE* file_;
  decltype(pool_bytes)& buffer_ = pool_bytes;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool at_end_ = false;
  int read_error_ = 0;
};

bool is_digit(int c) { return c >= '0' && c <= '9'; }

constexpr unsigned char kHexDigits[] = "0123456789abcdef";

// Lines 0 to 255: each byte in a printable form, control codes and bytes
// from 128 on in the ^^ notation. Returns the characters shown.
std::int64_t write_single_characters(std::FILE* out) {
  std::int64_t total = 0;
  for (int k = 0; k < 256; ++k) {
    std::fprintf(out, "%d: \"", k);
    int shown = k;
    if (k < 32 || k > 126) {
      std::fputs("^^", out);
      if (k < 64) {
        shown = k + 64;
        total += 2;
      } else if (k >= 128) {
        std::putc(kHexDigits[k >> 4], out);
        shown = kHexDigits[k & 0xf];
        total += 3;
      } else {
        shown = k - 64;
        total += 2;
      }
    }
    std::putc(shown, out);
    if (shown == '"')
      std::putc('"', out);
    total += 1;
    std::fputs("\"\n", out);
  }
  return total;
}

// The pool strings' lines are put together in a buffer of the listing's
// own and handed to the stream in large pieces: a pool holds millions of
// short lines, and a stream call for each piece of a line would cost more
// than the copying.
class LineBuffer {
 public:
  // The longest line: the number, ": \"", 99 characters all doubled quotes
  // and "\"\n"; and room for what the string's copy writes past its end
  // (the prefix's fixed-size copy is shorter than all this).
  static constexpr std::size_t kLongestLine = 24 + 3 + 2 * 99 + 2 + 112;

  explicit LineBuffer(std::FILE* out) : out_(out) {}

  // Where the next line goes, with room for the longest one.
  char* line_start() {
    if (buffer_.size() - length_ < kLongestLine)
      flush();
    return buffer_.data() + length_;
  }
  void line_end(const char* end) { length_ = static_cast<std::size_t>(end - buffer_.data()); }

  // Hands the lines to the stream. The first write that fails is kept with
  // its reason, and nothing is written after it: the output would have a
  // hole where the failed bytes were.
  void flush() {
    errno = 0;  // so that a failure without a reason is not given a stale one
    if (error_ == 0 && length_ > 0 && fwrite_unlocked(buffer_.data(), 1, length_, out_) != length_)
      error_ = errno != 0 ? errno : EIO;
    if (error_ == 0 && ferror_unlocked(out_))
      error_ = errno != 0 ? errno : EIO;
    note_output_written(out_, length_);
    length_ = 0;
  }
  int error() const { return error_; }

 private:
  std::FILE* out_;
  decltype(listing_bytes)& buffer_ = listing_bytes;
  std::size_t length_ = 0;
  int error_ = 0;
};

// The start of a string's line, "<number>: \"", with the number counted up
// in place: converting it for each of millions of lines would cost more than
// the rest of the line. It goes out in one copy of a fixed size.
class LinePrefix {
 public:
  static constexpr std::size_t kCopied = 32;  // the longest prefix, and more

  explicit LinePrefix(std::int64_t number) {
    char* end = std::to_chars(text_.data(), text_.data() + 20, number).ptr;
    digits_ = static_cast<std::size_t>(end - text_.data());
    std::memcpy(end, ": \"", 3);
  }
  // Writes kCopied bytes at `to`; returns the end of the prefix.
  char* copy_to(char* to) const {
    std::memcpy(to, text_.data(), kCopied);
    return to + digits_ + 3;
  }
  void increment() {
    std::size_t place = digits_;
    while (place > 0 && text_[place - 1] == '9')
      text_[--place] = '0';
    if (place > 0) {
      ++text_[place - 1];
      return;
    }
    // All nines: one digit more, in front, and the rest moves up a place.
    std::memmove(text_.data() + 1, text_.data(), digits_ + 3);
    text_[0] = '1';
    ++digits_;
  }

 private:
  std::array<char, kCopied> text_{};
  std::size_t digits_;
};

// Strings go over sixteen bytes at a time, in the compiler's vector type:
// one load, three comparisons and one store where a byte loop, or a library
// search for each byte sought, costs several times as much.
using Block = unsigned char __attribute__((vector_size(16)));

// The number of bytes at the start of a block before its first LF, CR or
// double quote (16 when it holds none).
std::size_t plain_prefix(Block block) {
  auto found = (block == '\n') | (block == '\r') | (block == '"');
  std::uint64_t halves[2];
  std::memcpy(halves, &found, sizeof halves);
  // Each byte found is 0xff; the first in memory order is the lowest byte of
  // a little-endian word and the highest of a big-endian one.
  auto bytes_before = [](std::uint64_t half) {
    return static_cast<std::size_t>(std::endian::native == std::endian::little
                                        ? std::countr_zero(half)
                                        : std::countl_zero(half)) /
           8;
  };
  return halves[0] != 0 ? bytes_before(halves[0]) : 8 + bytes_before(halves[1]);
}

// Copies up to `count` characters from the start of `buffered` to `to`,
// doubling quotes and stopping at a line end. Reads ahead in `buffered` past
// `count`, and writes up to a block past the end it leaves in `to`. Returns
// how many characters it took.
std::size_t copy_up_to_line_end(std::string_view buffered, std::size_t count, char*& to) {
  std::size_t taken = 0;
  while (taken < count) {
    Block block{};
    if (buffered.size() - taken >= sizeof block)
      std::memcpy(&block, buffered.data() + taken, sizeof block);
    else  // at the end of what is read: fewer bytes, the rest stays zero
      std::memcpy(&block, buffered.data() + taken, buffered.size() - taken);
    std::size_t wanted = std::min(count - taken, sizeof block);
    std::size_t plain = std::min(plain_prefix(block), wanted);
    std::memcpy(to, &block, sizeof block);
    to += plain;
    taken += plain;
    if (plain == wanted)
      continue;
    if (buffered[taken] != '"')
      break;  // a line end
    *to++ = '"';
    *to++ = '"';
    ++taken;
  }
  return taken;
}

// A sixteen-byte block taken as signed bytes, so that it compares with
// positions below 128 in one instruction.
using SignedBlock = signed char __attribute__((vector_size(16)));

// The places of the bytes found in a block (each 0xff, the others 0) as
// the bits of a number, the block's first byte as bit 0. One instruction
// where the processor has it.
unsigned found_places(SignedBlock found) {
#ifdef __SSE2__
  return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(found)));
#else
  unsigned places = 0;
  for (int half = 0; half < 2; ++half) {
    std::uint64_t word;
    std::memcpy(&word, reinterpret_cast<const char*>(&found) + 8 * half, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
      word = __builtin_bswap64(word);
    // Byte i keeps only bit i; the multiplication adds all eight bytes
    // into the top one, where no two of those bits meet.
    places |= static_cast<unsigned>((word & 0x8040201008040201) * 0x0101010101010101 >> 56)
              << (8 * half);
  }
  return places;
#endif
}

// Copies a string of `length` bytes from `text` to `to` with its quotes
// doubled, as whole blocks of sixteen: two of them for a string of up to 32
// bytes, seven for a longer one. Looking for special bytes in whole blocks
// costs less than a branch on the exact length, which the processor cannot
// foresee. So 112 bytes from `text` on must be readable, and 112 bytes past
// each quote; up to 112 bytes past the string's end in `to` are written.
// Returns the end of the copy, or nullptr when a line end comes first.
char* copy_string(const char* text, int length, char* to) {
  static constexpr int kShortBlocks = 2;  // most strings are short
  static constexpr int kBlocks = 7;       // 112 bytes: the longest string and more
  static constexpr SignedBlock kPlaces = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  // Each byte's distance from the string's end: positive inside it.
  SignedBlock inside = static_cast<signed char>(length) - kPlaces;
  // The quotes' places, one bit each, blocks 0 to 3 in the first word and
  // 4 to 6 in the second, found as the string is copied.
  std::uint64_t places[2] = {0, 0};
  SignedBlock line_ends{};
  auto copy_block = [&](int k) {
    SignedBlock block;
    std::memcpy(&block, text + 16 * k, sizeof block);
    std::memcpy(to + 16 * k, &block, sizeof block);
    places[k / 4] |= std::uint64_t{found_places((block == '"') & (inside > 0))} << (16 * (k % 4));
    line_ends |= ((block == '\n') | (block == '\r')) & (inside > 0);
    inside -= 16;
  };
#pragma GCC unroll 2
  for (int k = 0; k < kShortBlocks; ++k)
    copy_block(k);
  if (length > 16 * kShortBlocks) {
#pragma GCC unroll 5
    for (int k = kShortBlocks; k < kBlocks; ++k)
      copy_block(k);
  }
  std::uint64_t line_end_halves[2];
  std::memcpy(line_end_halves, &line_ends, sizeof line_end_halves);
  if ((line_end_halves[0] | line_end_halves[1]) != 0)
    return nullptr;
  if ((places[0] | places[1]) != 0) {
    // Each quote is written a second time, and the rest of the string
    // copied again after it, one place further on for each quote before.
    std::size_t doubled = 0;
    for (int word = 0; word < 2; ++word) {
      for (std::uint64_t bits = places[word]; bits != 0; bits &= bits - 1) {
        std::size_t place = 64 * static_cast<std::size_t>(word) +
                            static_cast<std::size_t>(std::countr_zero(bits));
        ++doubled;
        char* after = to + place + doubled;
        *after++ = '"';
#pragma GCC unroll 7
        for (int k = 0; k < kBlocks; ++k)
          std::memcpy(after + 16 * k, text + place + 1 + 16 * k, 16);
      }
    }
    return to + length + doubled;
  }
  return to + length;
}

// Lists the string lines at the start of `window` that are whole and sound:
// two digits, a string without a line end, then a line end. This is where
// nearly all of a pool goes. Returns the bytes they took; it stops at the
// first other line (the check sum, a fault, text after the string), when
// fewer than kLookAhead bytes are left to look at, or when a write has
// failed. A line it stops at may have been put together in the line
// buffer, but is not taken into it.
std::size_t list_plain_lines(std::string_view window, LineBuffer& lines, LinePrefix& line_prefix,
                             std::int64_t& char_total) {
  const char* const start = window.data();
  const char* at = start;
  const char* const last = start + window.size();
  while (static_cast<std::size_t>(last - at) >= PoolReader::kLookAhead && lines.error() == 0) {
    unsigned tens = static_cast<unsigned char>(at[0]) - '0';
    unsigned units = static_cast<unsigned char>(at[1]) - '0';
    if (tens > 9 || units > 9)
      break;
    const int length = static_cast<int>(10 * tens + units);
    const char* text = at + 2;
    char* to = copy_string(text, length, line_prefix.copy_to(lines.line_start()));
    if (to == nullptr)
      break;
    // The line end: LF, CR LF or a lone CR.
    const char* end = text + length;
    if (*end == '\n')
      at = end + 1;
    else if (*end == '\r')
      at = end + (end[1] == '\n' ? 2 : 1);
    else
      break;
    lines.line_end(std::copy_n("\"\n", 2, to));
    line_prefix.increment();
    char_total += length;
  }
  return static_cast<std::size_t>(at - start);
}

}  // namespace

const char* pool_error_message(PoolError error) {
  switch (error) {
    case PoolError::none:
      return "";
    case PoolError::empty_file:
      return "! I can't read the POOL file.";
    case PoolError::no_checksum:
      return "! POOL file contained no check sum";
    case PoolError::no_digits:
      return "! POOL line doesn't begin with two digits";
    case PoolError::line_too_short:
      return "! That POOL line was too short";
    case PoolError::junk_after_checksum:
      return "! There's junk after the check sum";
    case PoolError::read_failed:
      return "! I/O error reading POOL file";
  }
  return "";
}

ListingResult write_listing(std::FILE* pool, std::FILE* out) {
  std::int64_t char_total = write_single_characters(out);
  LinePrefix line_prefix(256);
  bool checksum_seen = false;
  PoolReader reader(pool);
  LineBuffer lines(out);
  // Every return hands over the lines so far, the broken one included.
  auto stop = [&](PoolError error) {
    lines.flush();
    return ListingResult{error, char_total, lines.error(), reader.read_error()};
  };
  // An outcome met where the bytes end, when a failed read ended them, is
  // the failure: what the line or the rest of the file held is unknown.
  auto stop_at_end = [&](PoolError error) {
    return stop(reader.cut_by_failure() ? PoolError::read_failed : error);
  };

  if (reader.at_file_end())
    return stop_at_end(PoolError::empty_file);
  for (;;) {
    // Most lines go the quick way; the one it stops at comes here.
    reader.advance(list_plain_lines(reader.ahead(), lines, line_prefix, char_total));
    // A failed write ends the listing within a buffer of it.
    if (lines.error() != 0)
      return stop(PoolError::none);
    if (reader.at_file_end())
      return stop_at_end(PoolError::no_checksum);
    // The second byte is read before the '*' test: on a line that holds the
    // '*' alone it is the line end itself.
    int first = reader.get();
    int second = reader.get();
    if (first == '*') {
      checksum_seen = true;
    } else {
      if (!is_digit(first) || !is_digit(second)) {
        // A line ended within the two bytes was read whole.
        bool whole = first == '\n' || first == '\r' || second == '\n' || second == '\r';
        return whole ? stop(PoolError::no_digits) : stop_at_end(PoolError::no_digits);
      }
      int length = 10 * (first - '0') + (second - '0');
      char* to = lines.line_start();
      to = line_prefix.copy_to(to);
      char_total += length;
      // The reader has the whole string in view, unless a line end or the
      // end of the file comes first.
      std::string_view ahead = reader.ahead();
      std::size_t wanted = std::min(static_cast<std::size_t>(length), ahead.size());
      std::size_t taken = copy_up_to_line_end(ahead, wanted, to);
      reader.advance(taken);
      lines.line_end(std::copy_n("\"\n", 2, to));
      if (taken < static_cast<std::size_t>(length))
        return stop_at_end(PoolError::line_too_short);
      line_prefix.increment();
    }
    reader.skip_to_next_line();
    if (checksum_seen) {
      if (!reader.at_file_end())
        return stop_at_end(PoolError::junk_after_checksum);
      ListingResult result = stop_at_end(PoolError::none);
      if (result.error == PoolError::none && result.write_error == 0)
        std::fprintf(out, "(%lld characters in all.)\n", static_cast<long long>(char_total));
      return result;
    }
  }
}
