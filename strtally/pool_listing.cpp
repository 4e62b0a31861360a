#include "pool_listing.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "output.h"

namespace {

// The external and internal character codes are the same byte for every
// value, so bytes go from the pool to the listing unchanged.

// A buffered byte reader with one byte of look-ahead. Once a read finds the
// end of the file (or fails) it stays at the end, as a stream's end-of-file
// indicator does.
class PoolReader {
 public:
  explicit PoolReader(std::FILE* file) : file_(file) {}

  int peek() {
    if (pos_ == len_ && !refill())
      return EOF;
    return buffer_[pos_];
  }
  int get() {
    int c = peek();
    if (c != EOF)
      ++pos_;
    return c;
  }
  // The bytes read ahead and not yet consumed; empty only at the end.
  std::string_view available() {
    if (pos_ == len_ && !refill())
      return {};
    return {reinterpret_cast<const char*>(buffer_.data() + pos_), len_ - pos_};
  }
  void advance(std::size_t count) { pos_ += count; }
  bool at_file_end() { return peek() == EOF; }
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
  bool refill() {
    if (at_end_ || file_ == nullptr)
      return false;
    len_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    pos_ = 0;
    at_end_ = len_ == 0;
    return !at_end_;
  }

  std::FILE* file_;
  std::array<unsigned char, 1 << 16> buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool at_end_ = false;
};

bool is_digit(int c) { return c >= '0' && c <= '9'; }

constexpr char kHexDigits[] = "0123456789abcdef";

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

// "<number>: \"" without a printf call: it starts every line.
void write_number_prefix(std::int64_t number, std::FILE* out) {
  char text[32];
  char* end = std::to_chars(text, text + 24, number).ptr;
  std::memcpy(end, ": \"", 3);
  fwrite_unlocked(text, 1, static_cast<std::size_t>(end + 3 - text), out);
}

void write_doubling_quotes(std::string_view text, std::FILE* out) {
  while (!text.empty()) {
    const void* quote = std::memchr(text.data(), '"', text.size());
    std::size_t run = quote ? static_cast<const char*>(quote) - text.data() + 1 : text.size();
    fwrite_unlocked(text.data(), 1, run, out);
    if (quote)
      putc_unlocked('"', out);
    text.remove_prefix(run);
  }
}

// Copies up to `count` characters of a string to `out`, stopping at a line
// end or the end of the file. Returns whether all `count` were there.
bool copy_string(PoolReader& reader, int count, std::FILE* out) {
  std::size_t remaining = static_cast<std::size_t>(count);
  while (remaining > 0) {
    std::string_view chunk = reader.available().substr(0, remaining);
    if (chunk.empty())
      return false;
    std::size_t end = 0;
    while (end < chunk.size() && chunk[end] != '\n' && chunk[end] != '\r')
      ++end;
    write_doubling_quotes(chunk.substr(0, end), out);
    reader.advance(end);
    remaining -= end;
    if (end < chunk.size())
      return false;
  }
  return true;
}

}  // namespace

const char* pool_error_message(PoolError error) {
  switch (error) {
    case PoolError::none: return "";
    case PoolError::empty_file: return "! I can't read the POOL file.";
    case PoolError::no_checksum: return "! POOL file contained no check sum";
    case PoolError::no_digits: return "! POOL line doesn't begin with two digits";
    case PoolError::line_too_short: return "! That POOL line was too short";
    case PoolError::junk_after_checksum: return "! There's junk after the check sum";
  }
  return "";
}

ListingResult write_listing(std::FILE* pool, std::FILE* out) {
  std::int64_t char_total = write_single_characters(out);
  std::int64_t string_number = 256;
  bool checksum_seen = false;
  PoolReader reader(pool);

  if (reader.at_file_end())
    return {PoolError::empty_file, char_total};
  for (;;) {
    // Checked once a line, so the listing stops within a line of the write
    // that failed; the reason is still in errno then, as only successful
    // reads come between.
    if (output_failed(out))
      return {PoolError::none, char_total, errno != 0 ? errno : EIO};
    if (reader.at_file_end())
      return {PoolError::no_checksum, char_total};
    // The second byte is read before the '*' test: on a line that holds the
    // '*' alone it is the line end itself.
    int first = reader.get();
    int second = reader.get();
    if (first == '*') {
      checksum_seen = true;
    } else {
      if (!is_digit(first) || !is_digit(second))
        return {PoolError::no_digits, char_total};
      int length = 10 * (first - '0') + (second - '0');
      write_number_prefix(string_number, out);
      char_total += length;
      bool complete = copy_string(reader, length, out);
      std::fputs("\"\n", out);
      if (!complete)
        return {PoolError::line_too_short, char_total};
      ++string_number;
    }
    reader.skip_to_next_line();
    if (checksum_seen) {
      if (!reader.at_file_end())
        return {PoolError::junk_after_checksum, char_total};
      std::fprintf(out, "(%lld characters in all.)\n", static_cast<long long>(char_total));
      return {PoolError::none, char_total};
    }
  }
}
