#include "entity_filter.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "malloc_buffer.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr unsigned char kDelimiter = 0x7F;

using ByteTable = std::array<bool, 256>;

constexpr ByteTable byte_range(ByteTable table, int first, int last) {
  for (int b = first; b <= last; ++b)
    table[b] = true;
  return table;
}

// A two-byte build's lead bytes: two ranges of byte values (the same one
// twice where there is one).
struct LeadRanges {
  int first1, last1, first2, last2;
};

constexpr LeadRanges kShiftJisLeads{0x81, 0x9F, 0xE0, 0xEF};
constexpr LeadRanges kBig5Leads{0xA1, 0xFE, 0xA1, 0xFE};

constexpr ByteTable table_of(LeadRanges leads) {
  return byte_range(byte_range({}, leads.first1, leads.last1), leads.first2, leads.last2);
}

constexpr ByteTable kNoLeadBytes{};
constexpr ByteTable kShiftJisLeadBytes = table_of(kShiftJisLeads);
constexpr ByteTable kBig5LeadBytes = table_of(kBig5Leads);

constexpr const ByteTable& lead_bytes(Variant variant) {
  switch (variant) {
    case Variant::plain:
      return kNoLeadBytes;
    case Variant::shift_jis:
      return kShiftJisLeadBytes;
    case Variant::big5:
      return kBig5LeadBytes;
  }
  return kNoLeadBytes;
}

constexpr LeadRanges lead_ranges(Variant variant) {
  return variant == Variant::big5 ? kBig5Leads : kShiftJisLeads;
}

// The decimal form of every byte value followed by the closing delimiter
// ("65\x7f", "255\x7f"), so that a two-byte group is three bytes and one
// fixed-size copy.
struct DecimalForm {
  unsigned char length;
  unsigned char text[4];
};

constexpr std::array<DecimalForm, 256> decimal_forms() {
  std::array<DecimalForm, 256> forms{};
  for (int b = 0; b < 256; ++b) {
    DecimalForm& form = forms[b];
    if (b >= 100)
      form.text[form.length++] = static_cast<unsigned char>('0' + b / 100);
    if (b >= 10)
      form.text[form.length++] = static_cast<unsigned char>('0' + b / 10 % 10);
    form.text[form.length++] = static_cast<unsigned char>('0' + b % 10);
    form.text[form.length++] = kDelimiter;
  }
  return forms;
}

constexpr std::array<DecimalForm, 256> kDecimalForms = decimal_forms();

// A two-byte group as one word, written with one store: the bytes 0x7F,
// (the lead byte, or'ed in), 0x7F, then the trailing byte's decimal form,
// as they lie in memory whatever the byte order.
constexpr int byte_shift(int at) {
  return std::endian::native == std::endian::little ? 8 * at : 56 - 8 * at;
}

constexpr std::array<std::uint64_t, 256> group_words() {
  std::array<std::uint64_t, 256> words{};
  for (int b = 0; b < 256; ++b) {
    std::uint64_t word = std::uint64_t{kDelimiter} << byte_shift(0) | std::uint64_t{kDelimiter}
                                                                          << byte_shift(2);
    for (int i = 0; i < 4; ++i)
      word |= std::uint64_t{kDecimalForms[b].text[i]} << byte_shift(3 + i);
    words[b] = word;
  }
  return words;
}

constexpr std::array<std::uint64_t, 256> kGroupWords = group_words();

constexpr std::size_t kBlock = 64;
constexpr std::size_t kRunCopy = 16;
constexpr std::uint64_t kEvenBits = 0x5555555555555555;
constexpr std::uint64_t kOddBits = ~kEvenBits;

// Which bytes of the kBlock at p have a lead byte's value (bit i for byte
// i), and which are '&'.
struct BlockMasks {
  std::uint64_t lead = 0;
  std::uint64_t amp = 0;
};

#ifdef __SSE2__
// 16 bytes at a time: a byte is in a range when its distance above the
// range's first value, less the range's width, saturates to zero.
BlockMasks block_masks(const unsigned char* p, LeadRanges leads, const ByteTable& /*lead*/) {
  const __m128i first1 = _mm_set1_epi8(static_cast<char>(leads.first1));
  const __m128i width1 = _mm_set1_epi8(static_cast<char>(leads.last1 - leads.first1));
  const __m128i first2 = _mm_set1_epi8(static_cast<char>(leads.first2));
  const __m128i width2 = _mm_set1_epi8(static_cast<char>(leads.last2 - leads.first2));
  const __m128i ampersand = _mm_set1_epi8('&');
  const __m128i zero = _mm_setzero_si128();
  BlockMasks masks;
  for (std::size_t k = 0; k < kBlock; k += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const __m128i in1 = _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(x, first1), width1), zero);
    const __m128i in2 = _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(x, first2), width2), zero);
    const auto lead = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(in1, in2)));
    const auto amp = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, ampersand)));
    masks.lead |= std::uint64_t{lead} << k;
    masks.amp |= std::uint64_t{amp} << k;
  }
  return masks;
}
#else
BlockMasks block_masks(const unsigned char* p, LeadRanges /*leads*/, const ByteTable& lead) {
  BlockMasks masks;
  for (std::size_t i = 0; i < kBlock; ++i) {
    masks.lead |= std::uint64_t{lead[p[i]]} << i;
    masks.amp |= std::uint64_t{p[i] == '&'} << i;
  }
  return masks;
}
#endif

// Given which bytes of a block have a lead byte's value (bit i for byte i)
// and that the block's first byte starts a character, the bytes that start
// one. A byte after any other byte starts a character; within a run of
// lead-valued bytes, and at the byte after the run, characters start every
// second byte counted from the run's first. Adding a run's first bit to the
// run carries through it, clearing its bits and setting the one after it;
// done apart for runs that begin at even and at odd bytes, this picks out
// each run with the byte after it, and the trailing bytes are those at the
// other parity from the run's start.
constexpr std::uint64_t character_starts(std::uint64_t lead) {
  const std::uint64_t run_firsts = lead & ~(lead << 1);
  const std::uint64_t from_even = lead + (run_firsts & kEvenBits);
  const std::uint64_t from_odd = lead + (run_firsts & kOddBits);
  const std::uint64_t even_runs = lead ^ from_even;
  const std::uint64_t odd_runs = lead ^ from_odd;
  const std::uint64_t trailing = (even_runs & kOddBits) | (odd_runs & kEvenBits);
  return ~trailing;
}

bool is_hex_digit(int c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Collects the output so that the many short groups cost a copy each, not a
// call into the stream; long runs of input bytes go to the stream directly.
class OutputBuffer {
 public:
  explicit OutputBuffer(std::FILE* out) : out_(out) {}
  ~OutputBuffer() { flush(); }
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  bool has_memory() const { return buffer_ != nullptr; }

  void write(const void* bytes, std::size_t count) {
    if (count > kOutputBufferSize - length_) {
      flush();
      if (count >= kOutputBufferSize) {
        put(bytes, count);
        return;
      }
    }
    std::memcpy(buffer_.get() + length_, bytes, count);
    length_ += count;
  }
  // Room for `count` more bytes (at most the buffer's size), to be filled
  // in place and then committed with `added`.
  unsigned char* room_for(std::size_t count) {
    if (count > kOutputBufferSize - length_)
      flush();
    return buffer_.get() + length_;
  }
  void added(std::size_t count) { length_ += count; }

  void flush() {
    if (length_ > 0)
      put(buffer_.get(), length_);
    length_ = 0;
  }
  // Once a write has failed nothing more can reach the output, so the
  // conversion stops rather than read on (an endless input would never end).
  // The stream drops the bytes that failed, so the reason is kept here.
  int write_error() const { return write_error_; }

 private:
  std::FILE* out_;
  MallocBuffer buffer_{static_cast<unsigned char*>(std::malloc(kOutputBufferSize))};
  std::size_t length_ = 0;
  int write_error_ = 0;

  // The stream may also report here a failed write of its own buffer.
  void put(const void* bytes, std::size_t count) {
    errno = 0;
    if ((std::fwrite(bytes, 1, count, out_) != count || std::ferror(out_)) && write_error_ == 0)
      write_error_ = errno != 0 ? errno : EIO;
    note_output_written(out_, count);
  }
};

// Reads a file descriptor through one buffer. Each refill is a single read,
// so bytes are handed on as soon as they arrive. Once a read finds the end
// (or fails) the reader stays at the end. What was converted so far goes to
// the stream before a read that may wait for more input.
class InputReader {
 public:
  InputReader(int fd, std::size_t read_size, OutputBuffer& converted)
      : fd_(fd),
        size_(read_size == 0 ? 1 : read_size),
        // Room after the bytes read for a copy that runs past them.
        buffer_(static_cast<unsigned char*>(std::malloc(size_ + kRunCopy))),
        converted_(converted) {}

  // The bytes read and not yet taken; empty only at the end of the input.
  std::span<const unsigned char> pending() {
    if (pos_ == len_ && !refill())
      return {};
    return buffered();
  }
  // The bytes read and not yet taken, without reading more.
  std::span<const unsigned char> buffered() const { return {buffer_.get() + pos_, len_ - pos_}; }
  void skip(std::size_t count) { pos_ += count; }

  int get() {
    if (pos_ == len_ && !refill())
      return EOF;
    return buffer_.get()[pos_++];
  }
  // Puts back the byte the last get() returned. A refill happens only in a
  // get(), and keeps the byte it returns in the buffer, so that byte is
  // always still there.
  void unget() { --pos_; }

  int error() const { return error_; }
  bool has_memory() const { return buffer_ != nullptr; }

 private:
  bool refill() {
    converted_.flush();
    while (!at_end_) {
      ssize_t got = ::read(fd_, buffer_.get(), size_);
      if (got > 0) {
        pos_ = 0;
        len_ = static_cast<std::size_t>(got);
        return true;
      }
      if (got < 0 && errno == EINTR)
        continue;
      if (got < 0)
        error_ = errno;
      at_end_ = true;
    }
    return false;
  }

  int fd_;
  std::size_t size_;
  MallocBuffer buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool at_end_ = false;
  int error_ = 0;
  OutputBuffer& converted_;
};

class EntityFilter {
 public:
  EntityFilter(Variant variant, int input, std::FILE* out, std::size_t read_size)
      : lead_(lead_bytes(variant)),
        leads_(lead_ranges(variant)),
        two_byte_(variant != Variant::plain),
        out_(out),
        in_(input, read_size, out_) {}

  // The errno of a failed read, or 0; a failed write stops the run early.
  int run() {
    for (;;) {
      if (out_.write_error() != 0)
        return 0;
      std::span<const unsigned char> pending = in_.pending();
      if (pending.empty())
        return in_.error();
      std::size_t taken = two_byte_ ? convert_text(pending) : copy_ordinary(pending);
      in_.skip(taken);
      if (taken == pending.size())
        continue;
      // The run ended at a byte already read: it is taken next, without
      // looking for the end of a run again. It is '&' or, in the two-byte
      // builds, a lead byte whose trailing byte is still to be read.
      int c = in_.get();
      if (lead_[c])
        write_two_byte(static_cast<unsigned char>(c));
      else
        try_entity();
    }
  }

  int write_error() const { return out_.write_error(); }
  bool has_memory() const { return out_.has_memory() && in_.has_memory(); }

 private:
  // The plain build: copies the bytes before the first '&' and returns
  // their number.
  std::size_t copy_ordinary(std::span<const unsigned char> bytes) {
    const void* amp = std::memchr(bytes.data(), '&', bytes.size());
    std::size_t ordinary = amp ? static_cast<std::size_t>(static_cast<const unsigned char*>(amp) -
                                                          bytes.data())
                               : bytes.size();
    if (ordinary > 0)
      out_.write(bytes.data(), ordinary);
    return ordinary;
  }

  // Copies count bytes kRunCopy at a time, at least once: the runs of
  // one-byte characters between two-byte ones are mostly short, and a
  // branch on their length would be mispredicted. What is written past the
  // run is overwritten by what follows it; what is read past it lies in
  // the input buffer's spare room (InputReader).
  static unsigned char* copy_run(const unsigned char* from, std::size_t count, unsigned char* o) {
    std::memcpy(o, from, kRunCopy);
    for (std::size_t k = kRunCopy; k < count; k += kRunCopy)
      std::memcpy(o + k, from + k, kRunCopy);
    return o + count;
  }

  // Writes the group of the two-byte character at p as one word, of which
  // the delimiters, the lead byte and the trailing byte's decimal form are
  // kept, and returns where the output goes on.
  static unsigned char* put_group_word(const unsigned char* p, unsigned char* o) {
    const unsigned char trail = p[1];
    const std::uint64_t group = kGroupWords[trail] | std::uint64_t{p[0]} << byte_shift(1);
    std::memcpy(o, &group, 8);
    return o + 3 + kDecimalForms[trail].length;
  }

  // The two-byte builds: converts the bytes before the first '&', except a
  // lead byte that ends them (its trailing byte is not read yet), and
  // returns their number.
  //
  // One-byte and two-byte characters alternate at random in real text, and
  // following them one at a time makes each step wait for the kind of the
  // character before it, a branch mispredicted half the time. Instead the
  // bytes go in blocks of 64: where the characters start is worked out for
  // the whole block at once (character_starts), then the block is written
  // from one two-byte character to the next, the one-byte characters
  // between them copied as they are (copy_run).
  std::size_t convert_text(std::span<const unsigned char> bytes) {
    const unsigned char* p = bytes.data();
    const unsigned char* const end = p + bytes.size();
    // A block may end with a lead byte, whose trailing byte follows it: a
    // block is taken only while a byte follows it.
    while (static_cast<std::size_t>(end - p) > kBlock) {
      const auto [lead, amp] = block_masks(p, leads_, lead_);
      unsigned char* const room = out_.room_for(kBlock * 4 + kRunCopy);
      if ((lead | amp) == 0) {
        std::memcpy(room, p, kBlock);
        out_.added(kBlock);
        p += kBlock;
        continue;
      }
      const std::uint64_t starts = character_starts(lead);
      const std::uint64_t entity = amp & starts;  // '&' as a trailing byte is a trailing byte
      const std::uint64_t before_entity = entity != 0 ? (entity & (0 - entity)) - 1 : ~0ull;
      unsigned char* o = room;
      std::size_t next = 0;  // the first byte of the block not yet written
      for (std::uint64_t groups = starts & lead & before_entity; groups != 0;
           groups &= groups - 1) {
        const auto i = static_cast<std::size_t>(std::countr_zero(groups));
        o = copy_run(p + next, i - next, o);
        o = put_group_word(p + i, o);
        next = i + 2;
      }
      // next is past the block when its last character is a lead byte and
      // the byte after it.
      const std::size_t stop = entity != 0 ? static_cast<std::size_t>(std::countr_zero(entity))
                                           : std::max(next, kBlock);
      o = copy_run(p + next, stop - next, o);
      out_.added(static_cast<std::size_t>(o - room));
      p += stop;
      if (entity != 0)
        return static_cast<std::size_t>(p - bytes.data());
    }
    // The last bytes, fewer than a block and the byte after it, one
    // character at a time.
    unsigned char* const room = out_.room_for(kBlock * 4 + kRunCopy);
    unsigned char* o = room;
    const unsigned char* const last = end - 1;
    while (p < last && *p != '&') {
      if (lead_[*p]) {
        o = put_group_word(p, o);
        p += 2;
      } else {
        *o++ = *p++;
      }
    }
    out_.added(static_cast<std::size_t>(o - room));
    // The last byte alone: kept for the caller if it needs its next byte
    // or may start an entity.
    if (p == last && !lead_[*p] && *p != '&') {
      out_.write(p, 1);
      ++p;
    }
    return static_cast<std::size_t>(p - bytes.data());
  }

  // The two-byte group: 0x7F, the lead byte, 0x7F, the trailing byte in
  // decimal, 0x7F. The trailing byte is taken whatever it is. At the end of
  // the input the group stops after the lead byte's delimiter. Two-byte text
  // comes in runs, so the characters that follow in the input buffer are
  // converted here too, without a trip through the main loop each.
  void write_two_byte(unsigned char lead) {
    int trail = in_.get();  // first: a refill flushes the output
    if (trail == EOF) {
      const unsigned char group[] = {kDelimiter, lead, kDelimiter};
      out_.write(group, sizeof group);
      return;
    }
    put_group(lead, static_cast<unsigned char>(trail));
    std::span<const unsigned char> rest = in_.buffered();
    std::size_t taken = 0;
    while (taken + 1 < rest.size() && lead_[rest[taken]]) {
      put_group(rest[taken], rest[taken + 1]);
      taken += 2;
    }
    in_.skip(taken);
  }

  void put_group(unsigned char lead, unsigned char trail) {
    const unsigned char character[2] = {lead, trail};
    unsigned char* const room = out_.room_for(8);
    out_.added(static_cast<std::size_t>(put_group_word(character, room) - room));
  }

  // Called after '&' was read. Recognises &C0- .. &C7-, &CX-, &CY- or &U-,
  // four hexadecimal digits and ';', and writes the entity group; the states
  // (after &, after &C, expect hyphen, digits 1 to 4, expect semicolon) are
  // the points in this code. Any other byte ends the attempt: the bytes
  // before it are written unchanged and it goes back to the input, so that
  // it is looked at afresh (it may be a lead byte or the '&' of a new
  // entity). The end of the input matches nothing.
  void try_entity() {
    std::array<unsigned char, 9> attempt{'&'};  // every byte read since '&'
    std::size_t attempt_length = 1;
    bool at_end = false;
    auto next = [&]() -> int {
      int c = in_.get();
      if (c == EOF)
        at_end = true;
      else
        attempt[attempt_length++] = static_cast<unsigned char>(c);
      return c;
    };
    auto give_back = [&] {
      if (!at_end) {
        --attempt_length;
        in_.unget();
      }
      out_.write(attempt.data(), attempt_length);
    };

    char name[4];
    std::size_t name_length = 4;
    int c = next();
    if (c == 'U') {
      std::memcpy(name, "UTF8", 4);
    } else if (c == 'C') {
      c = next();
      if (c == '0') {
        std::memcpy(name, "Bg5", 3);
        name_length = 3;
      } else if (c >= '1' && c <= '7') {
        std::memcpy(name, "CNS", 3);
        name[3] = static_cast<char>(c);
      } else if (c == 'X' || c == 'Y') {
        std::memcpy(name, "VOR", 3);
        name[3] = static_cast<char>(c);
      } else {
        return give_back();
      }
    } else {
      return give_back();
    }
    if (next() != '-')
      return give_back();
    char digits[4];
    for (char& digit : digits) {
      c = next();
      if (!is_hex_digit(c))
        return give_back();
      digit = static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
    }
    if (next() != ';')
      return give_back();

    // 7F "72" 7F name 7F 7F "0 H1 H2 7F "0 H3 H4 7F
    unsigned char* group = out_.room_for(20);
    std::size_t length = 0;
    auto put = [&](std::string_view text) {
      std::memcpy(group + length, text.data(), text.size());
      length += text.size();
    };
    // Split where a hexadecimal escape must end, not one piece a line.
    // clang-format off
    put("\x7f" "72" "\x7f");
    // clang-format on
    put({name, name_length});
    put("\x7f\x7f\"0");
    put({digits, 2});
    put("\x7f\"0");
    put({digits + 2, 2});
    put("\x7f");
    out_.added(length);
  }

  const ByteTable& lead_;
  LeadRanges leads_;
  bool two_byte_;
  OutputBuffer out_;  // declared before in_, which flushes it
  InputReader in_;
};

}  // namespace

const char* program_name(Variant variant) {
  switch (variant) {
    case Variant::plain:
      return "charents";
    case Variant::shift_jis:
      return "charents-sjis";
    case Variant::big5:
      return "charents-big5";
  }
  return "charents";
}

std::string_view banner(Variant variant) {
  switch (variant) {
    case Variant::plain:
      return "charents (Quilvar ver. 4.8.4)";
    case Variant::shift_jis:
      return "charents-sjis (Quilvar ver. 4.8.4)";
    case Variant::big5:
      return "charents-big5 (Quilvar ver. 4.8.4)";
  }
  return "charents (Quilvar ver. 4.8.4)";
}

bool is_lead_byte(Variant variant, unsigned char byte) { return lead_bytes(variant)[byte]; }

ConvertResult convert(Variant variant, int input, std::FILE* out, std::size_t read_size) {
  std::string_view name = banner(variant);
  // Buffers first: a run that cannot have them writes nothing.
  EntityFilter filter(variant, input, out, read_size);
  if (!filter.has_memory())
    return {0, 0, true};
  std::fputs("\\def\\CNSpreproc{", out);
  std::fwrite(name.data(), 1, name.size(), out);
  std::putc('}', out);
  int read_error = filter.run();
  return {read_error, filter.write_error(), false};
}
