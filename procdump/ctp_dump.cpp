#include "ctp_dump.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>

#include "output.h"

namespace {

// The instruction names, indexed by opcode; opcode 0 has none. Four to a
// line, in columns, so that an opcode is found by its row and column.
// clang-format off
constexpr std::string_view kOpcodeNames[] = {
    "",                    "XLT_RIGHT_OUTPUT", "XLT_RIGHT_NUM",       "XLT_RIGHT_CHAR",
    "XLT_RIGHT_LCHAR",     "XLT_RIGHT_SOME",   "XLT_PBACK_OUTPUT",    "XLT_PBACK_NUM",
    "XLT_PBACK_CHAR",      "XLT_PBACK_LCHAR",  "XLT_PBACK_SOME",      "XLT_ADD",
    "XLT_SUB",             "XLT_MULT",         "XLT_DIV",             "XLT_MOD",
    "XLT_LOOKUP",          "XLT_PUSH_NUM",     "XLT_PUSH_CHAR",       "XLT_PUSH_LCHAR",
    "XLT_STATE_CHANGE",    "XLT_STATE_PUSH",   "XLT_STATE_POP",       "XLT_LEFT_START",
    "XLT_LEFT_RETURN",     "XLT_LEFT_BACKUP",  "XLT_GOTO",            "XLT_GOTO_NE",
    "XLT_GOTO_EQ",         "XLT_GOTO_LT",      "XLT_GOTO_LE",         "XLT_GOTO_GT",
    "XLT_GOTO_GE",         "XLT_GOTO_NO_ADVANCE", "XLT_GOTO_BEG",     "XLT_GOTO_END",
    "XLT_STOP",
};
// clang-format on
static_assert(std::size(kOpcodeNames) == 37);

// An opcode is the top byte of a word whose first octet is at most 127.
constexpr unsigned kOpcodeCount = 128;
using NameField = std::array<char, kNameWidth>;

constexpr std::array<NameField, kOpcodeCount> make_name_fields() {
  std::array<NameField, kOpcodeCount> fields{};
  for (unsigned opcode = 0; opcode < kOpcodeCount; ++opcode) {
    NameField& field = fields[opcode];
    for (char& c : field)
      c = ' ';
    std::size_t length = 0;
    auto append = [&](std::string_view text) {
      for (char c : text)
        field[length++] = c;  // out of range is a compile-time error here
    };
    if (opcode < std::size(kOpcodeNames)) {
      append(kOpcodeNames[opcode]);
    } else {
      append("UNKNOWN_OPCODE_");
      char digits[3] = {};
      int n = 0;
      for (unsigned v = opcode; v != 0; v /= 10)
        digits[n++] = static_cast<char>('0' + v % 10);
      while (n > 0)
        field[length++] = digits[--n];
    }
  }
  return fields;
}

constexpr std::array<NameField, kOpcodeCount> kNameFields = make_name_fields();

// Numbers in the forms of printf's "%Nx" and "%Nd": at least `width`
// characters, blank-filled on the left, lower-case hexadecimal digits. The
// digits are counted first and then written in place, from the last one
// back, so that no number goes through a buffer of its own.
int hex_length(std::uint64_t value) {
  return value == 0 ? 1 : static_cast<int>(std::bit_width(value) + 3) / 4;
}

constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& p : powers) {
    p = power;
    power *= 10;  // wraps once, after the last one is taken
  }
  return powers;
}();

int dec_length(std::uint64_t value) {
  value |= 1;  // the same number of digits, and 0 has one as 1 has
  // 1233 / 4096 is just above log10(2): from the number of bits this gives
  // the number of digits, or one too many, which the table then corrects.
  int length = static_cast<int>(std::bit_width(value) * 1233 >> 12) + 1;
  return value < kPowersOfTen[length - 1] ? length - 1 : length;
}

// Blanks up to `width`, then room for `length` digits: returns where the
// digits end.
char* pad(char* p, int length, int width) {
  for (int blanks = width - length; blanks > 0; --blanks)
    *p++ = ' ';
  return p + length;
}

char* put_hex(char* p, std::uint64_t value, int width) {
  char* end = pad(p, hex_length(value), width);
  char* digit = end;
  do {
    *--digit = "0123456789abcdef"[value & 15];
    value >>= 4;
  } while (value != 0);
  return end;
}

// Two decimal digits at a time, taken from a table of the pairs 00 to 99:
// half the divisions of a digit-by-digit conversion.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* put_dec(char* p, std::int64_t value, int width) {
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                      : static_cast<std::uint64_t>(value);
  char* end = pad(p, dec_length(magnitude) + (value < 0), width);
  char* digit = end;
  while (magnitude >= 100) {
    const char* pair = kDigitPairs + 2 * (magnitude % 100);
    magnitude /= 100;
    *--digit = pair[1];
    *--digit = pair[0];
  }
  if (magnitude >= 10) {
    *--digit = kDigitPairs[2 * magnitude + 1];
    *--digit = kDigitPairs[2 * magnitude];
  } else {
    *--digit = static_cast<char>('0' + magnitude);
  }
  if (value < 0)
    *--digit = '-';
  return end;
}

// A word as "%Nx(%Md)": the hexadecimal form of a negative value is its
// 32-bit two's complement.
char* put_word(char* p, std::int32_t value, int hex_width, int dec_width) {
  p = put_hex(p, static_cast<std::uint32_t>(value), hex_width);
  *p++ = '(';
  p = put_dec(p, value, dec_width);
  return p;
}

char* put_text(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// Lines go through a buffer of their own and reach the stream 8 KiB at a
// time, a call for many lines; the stream's large buffer makes the write
// calls. Its few pages, used again and again, are all a short dump touches
// besides the stream's. A failed write stops the dump early.
class LineSink {
 public:
  // Longer than any one line of the dump.
  static constexpr std::size_t kLineRoom = 256;

  explicit LineSink(std::FILE* out) : out_(out) {}
  LineSink(const LineSink&) = delete;
  LineSink& operator=(const LineSink&) = delete;

  // Where the next line goes; it may take up to kLineRoom characters.
  char* line() {
    if (kBufferSize - used_ < kLineRoom)
      flush();
    return buffer_.data() + used_;
  }
  void commit(const char* line_end) { used_ = static_cast<std::size_t>(line_end - buffer_.data()); }
  void write(std::string_view text) { commit(put_text(line(), text)); }

  bool flush() {
    errno = 0;
    if (used_ != 0 && std::fwrite(buffer_.data(), 1, used_, out_) != used_ && write_errno_ == 0)
      write_errno_ = errno != 0 ? errno : EIO;
    note_output_written(out_, used_);
    used_ = 0;
    return !failed();
  }
  bool failed() const { return write_errno_ != 0; }
  // The stream drops the bytes of a failed write, so the reason is kept here.
  int write_errno() const { return write_errno_; }

 private:
  static constexpr std::size_t kBufferSize = 1 << 13;
  std::FILE* out_;
  std::array<char, kBufferSize> buffer_;
  std::size_t used_ = 0;
  int write_errno_ = 0;
};

class WordReader {
 public:
  explicit WordReader(std::FILE* in) : in_(in) {}

  // The next word, or false with error() set. The count includes a read
  // that fails.
  bool next(std::int32_t& word) {
    ++words_read_;
    int first = getc_unlocked(in_);
    if (first == EOF)
      return fail_at_end();
    if (first > 127) {
      error_ = DumpError::first_octet_too_big;
      return false;
    }
    std::uint32_t value = static_cast<std::uint32_t>(first);
    for (int octet = 1; octet < 4; ++octet) {
      int c = getc_unlocked(in_);
      if (c == EOF)
        return fail_at_end();
      value = value << 8 | static_cast<std::uint32_t>(c);
    }
    word = static_cast<std::int32_t>(value);
    return true;
  }

  std::int64_t words_read() const { return words_read_; }
  DumpError error() const { return error_; }
  int read_errno() const { return read_errno_; }

 private:
  bool fail_at_end() {
    // A read error is not the end of the file, and says why.
    if (std::ferror(in_)) {
      error_ = DumpError::read_failed;
      read_errno_ = errno != 0 ? errno : EIO;
    } else {
      error_ = DumpError::unexpected_end;
    }
    return false;
  }

  std::FILE* in_;
  std::int64_t words_read_ = 0;
  DumpError error_ = DumpError::none;
  int read_errno_ = 0;
};

constexpr std::string_view kHeaderLabels[] = {
    "ctp_input      : ", "ctp_output     : ", "ctp_no_tables  : ",
    "ctp_room_tables: ", "ctp_no_states  : ", "ctp_room_states: ",
};

struct Dumper {
  Dumper(std::FILE* in, std::FILE* out) : reader(in), sink(out) {}

  WordReader reader;
  LineSink sink;
  std::int32_t ctp_length = 0;
  std::int32_t no_tables = 0;
  std::int32_t no_states = 0;
  std::array<std::int32_t, kMaxTables + 1> table_lengths{};
  std::array<std::int32_t, kMaxStates + 1> state_lengths{};

  void header_line(std::string_view label, std::int32_t value) {
    char* p = put_text(sink.line(), label);
    p = put_word(p, value, 3, 3);
    sink.commit(put_text(p, ")\n"));
  }

  // "Table %2x(%2d)" or "State %2x(%2d)", the start of every section line.
  char* section_start(std::string_view kind, int number) {
    return put_word(put_text(sink.line(), kind), number, 2, 2);
  }

  // The start of every entry line of one table or state, "Table %2x(%2d),
  // entry ": formatted once per section and copied into each of its lines.
  class EntryPrefix {
   public:
    EntryPrefix(std::string_view kind, int number) {
      char* p = put_word(put_text(text_, kind), number, 2, 2);
      size_ = static_cast<std::size_t>(put_text(p, "), entry ") - text_);
    }
    std::string_view text() const { return {text_, size_}; }

   private:
    char text_[32];  // a section number is at most 99
    std::size_t size_;
  };

  // The entry number of every entry line, "%3x(%3d", kept formatted from
  // one line to the next: moving on changes the last digits in place, and
  // only a number that gains a digit is formatted again. This halves the
  // number formatting of a dump.
  class EntryNumber {
   public:
    EntryNumber() { format(); }
    std::string_view text() const { return {text_, size_}; }
    void advance() {
      ++value_;
      if (!increment(hex_end_, 16) || !increment(size_, 10))
        format();
    }

   private:
    // Adds one to the number whose last digit is just before `end`; false
    // when the carry runs past its first digit.
    bool increment(std::size_t end, int base) {
      const char last = base == 16 ? 'f' : '9';
      for (std::size_t i = end; i-- > 0 && text_[i] != ' ' && text_[i] != '(';) {
        if (text_[i] != last) {
          text_[i] = text_[i] == '9' ? 'a' : static_cast<char>(text_[i] + 1);
          return true;
        }
        text_[i] = '0';
      }
      return false;
    }
    void format() {
      char* p = put_hex(text_, static_cast<std::uint32_t>(value_), 3);
      hex_end_ = static_cast<std::size_t>(p - text_);
      *p++ = '(';
      size_ = static_cast<std::size_t>(put_dec(p, value_, 3) - text_);
    }

    std::int32_t value_ = 0;
    char text_[24];  // an entry number is below 2^31
    std::size_t hex_end_ = 0;
    std::size_t size_ = 0;
  };

  DumpError header() {
    if (!reader.next(ctp_length))
      return reader.error();
    header_line("ctp_length     : ", ctp_length);
    header_line("real_ctp_length: ", ctp_length - 7);  // cannot overflow: ctp_length >= 0
    std::int32_t fields[6];
    for (int i = 0; i < 6; ++i) {
      if (!reader.next(fields[i]))
        return reader.error();
      header_line(kHeaderLabels[i], fields[i]);
    }
    sink.write("\n");
    no_tables = fields[2];
    no_states = fields[4];
    if (no_tables > kMaxTables)
      return DumpError::too_many_tables;
    if (no_states > kMaxStates)
      return DumpError::too_many_states;
    return DumpError::none;
  }

  // The length line of every table or state, then an empty line. False when
  // a length cannot be read.
  bool section_lengths(const char* label, int count, std::int32_t* lengths, const char* tail) {
    for (int i = 0; i < count; ++i) {
      if (!reader.next(lengths[i]))
        return false;
      char* p = put_text(section_start(label, i), "): ");
      p = put_word(p, lengths[i], 3, 3);
      sink.commit(put_text(p, tail));
    }
    sink.write("\n");
    return true;
  }

  DumpError tables() {
    if (no_tables == 0)
      return DumpError::none;
    if (!section_lengths("Table ", no_tables, table_lengths.data(), ")entries\n"))
      return reader.error();
    for (int t = 0; t < no_tables; ++t) {
      const EntryPrefix prefix("Table ", t);
      EntryNumber number;
      for (std::int32_t e = 0; e < table_lengths[t]; ++e, number.advance()) {
        std::int32_t w;
        if (!reader.next(w))
          return reader.error();
        char* p = put_text(sink.line(), prefix.text());
        p = put_text(put_text(p, number.text()), "): ");
        p = put_word(p, w, 2, 3);
        sink.commit(put_text(p, ")\n"));
        if (sink.failed())
          return DumpError::write_failed;
      }
    }
    sink.write("\n");
    return DumpError::none;
  }

  DumpError states() {
    if (no_states == 0)
      return DumpError::none;
    if (!section_lengths("State ", no_states, state_lengths.data(), ") entries\n"))
      return reader.error();
    for (int s = 0; s < no_states; ++s) {
      const EntryPrefix prefix("State ", s);
      EntryNumber number;
      for (std::int32_t e = 0; e < state_lengths[s]; ++e, number.advance()) {
        std::int32_t w;
        if (!reader.next(w))
          return reader.error();
        std::uint32_t instruction = static_cast<std::uint32_t>(w);
        std::int32_t argument = static_cast<std::int32_t>(instruction & 0xFFFFFF);
        char* p = put_text(sink.line(), prefix.text());
        p = put_text(put_text(p, number.text()), "): ");
        const NameField& name = kNameFields[(instruction >> 24) % kOpcodeCount];
        p = put_text(p, std::string_view(name.data(), name.size()));
        *p++ = ' ';
        p = put_word(p, argument, 2, 3);
        if (argument >= 0x20 && argument <= 0x7E) {
          *p++ = ',';
          *p++ = '`';
          *p++ = static_cast<char>(argument);
          *p++ = '\'';
        }
        sink.commit(put_text(p, ")\n"));
        if (sink.failed())
          return DumpError::write_failed;
      }
    }
    return DumpError::none;
  }

  void lengths() {
    char* p = put_text(sink.line(), "\nfile length should be: ");
    p = put_word(p, ctp_length, 3, 3);
    sink.commit(put_text(p, ")\n"));
    // The count is wider than a word only for files of many gigabytes.
    std::int64_t count = reader.words_read();
    p = put_text(sink.line(), "number words read    : ");
    p = put_hex(p, static_cast<std::uint64_t>(count), 3);
    *p++ = '(';
    p = put_dec(p, count, 3);
    sink.commit(put_text(p, ")\n"));
  }

  DumpError run() {
    DumpError error = header();
    if (error == DumpError::none)
      error = tables();
    if (error == DumpError::none)
      error = states();
    if (error == DumpError::none)
      lengths();
    bool flushed = sink.flush();
    return error == DumpError::none && !flushed ? DumpError::write_failed : error;
  }
};

}  // namespace

std::string dump_error_message(DumpError error, int read_errno) {
  switch (error) {
    case DumpError::none:
      return "";
    case DumpError::unexpected_end:
      return "Unexpected end of file";
    case DumpError::first_octet_too_big:
      return "First octet > 127";
    case DumpError::too_many_tables:
      return "Too many tables";
    case DumpError::too_many_states:
      return "Too many states";
    case DumpError::read_failed:
      return std::string("Cannot read the file: ") + std::strerror(read_errno);
    case DumpError::write_failed:
      return "Cannot write the dump";
  }
  return "";
}

std::string_view opcode_name(unsigned opcode) {
  const NameField& name = kNameFields[opcode % kOpcodeCount];
  return {name.data(), name.size()};
}

DumpResult dump_ctp(std::FILE* in, std::FILE* out) {
  // The line buffer is large, so the dumper lives on the heap.
  auto dumper = std::make_unique<Dumper>(in, out);
  DumpError error = dumper->run();
  return {error, dumper->reader.words_read(), dumper->reader.read_errno(),
          dumper->sink.write_errno()};
}
