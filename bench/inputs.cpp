// bench/inputs KIND SEED SIZE...: writes one benchmark input on standard
// output, made from a seeded random source so that the same seed gives the
// same bytes on every machine and no stretch of the input repeats another.
//
// A processor learns an input that is one line repeated after a few copies,
// and then runs a program's loops faster than any real file lets it: the
// inputs here vary at every level (line lengths, word and key lengths,
// where the special bytes fall), each with what a real file of its kind
// holds in the shares chosen below.
//
// Kinds (SIZE in bytes unless named):
//   pool SEED BYTES          a string pool ending in its check sum line
//   text SEED BYTES          English prose with character entities
//   sjis SEED BYTES          Shift-JIS text, half the characters two-byte
//   big5 SEED BYTES          Big5 text, half the characters two-byte
//   refs SEED BYTES          page groups of reference lines
//   ocp SEED ENTRIES         a compiled process file of ENTRIES state words
//   pfb SEED BYTES           a Type 1 font with a binary segment of BYTES
//   pbm SEED WIDTH HEIGHT    a page of text as a bitmap
//   ppm SEED WIDTH HEIGHT    a page of text with a photograph, as a pixmap
//   index SEED ENTRIES       one program's index file (keys of 1 to 15
//                            characters from a vocabulary all files share)
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// splitmix64: tiny, fast, and the same sequence everywhere (the standard
// library's distributions are not).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
  }
  // 0 to n - 1, n below 2^32.
  std::uint32_t below(std::uint32_t n) {
    return static_cast<std::uint32_t>((next() >> 32) * n >> 32);
  }
  int between(int low, int high) {  // both included
    return low + static_cast<int>(below(static_cast<std::uint32_t>(high - low + 1)));
  }
  // True `per_mille` times in a thousand.
  bool chance(unsigned per_mille) { return below(1000) < per_mille; }
  char pick(std::string_view choices) {
    return choices[below(static_cast<std::uint32_t>(choices.size()))];
  }

 private:
  std::uint64_t state_;
};

// Standard output through one large buffer.
class Output {
 public:
  Output() { buffer_.reserve(kFlushAt + 4096); }
  ~Output() { flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  void put(char c) {
    buffer_.push_back(c);
    written_ += 1;
    if (buffer_.size() >= kFlushAt)
      flush();
  }
  void put(std::string_view text) {
    buffer_.append(text);
    written_ += text.size();
    if (buffer_.size() >= kFlushAt)
      flush();
  }
  void put_number(std::uint64_t n) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  void put_word32(std::uint32_t word) {  // most significant byte first
    for (int shift = 24; shift >= 0; shift -= 8)
      put(static_cast<char>(word >> shift & 0xFF));
  }
  std::uint64_t written() const { return written_; }
  void flush() {
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size()) {
      std::perror("inputs: write");
      std::exit(1);
    }
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kFlushAt = std::size_t{1} << 20;
  std::string buffer_;
  std::uint64_t written_ = 0;
};

// Letters as often as they come in English prose.
constexpr std::string_view kLetters =
    "eeeeeeeeeeeetttttttttaaaaaaaaooooooooiiiiiiinnnnnnnssssssrrrrrrhhhhhhddddlllluuuccc"
    "mmmffyywwggppbbvkxqjz";
// Word lengths as in English prose: mostly 2 to 5 letters, a tail to 13.
constexpr std::string_view kWordLengths = "12222233333334444445555566667778899ABCD";

int word_length(Random& random) {
  char c = random.pick(kWordLengths);
  return c <= '9' ? c - '0' : c - 'A' + 10;
}

void put_word(Random& random, Output& out, bool capital) {
  int length = word_length(random);
  for (int i = 0; i < length; ++i) {
    char c = random.pick(kLetters);
    out.put(i == 0 && capital ? static_cast<char>(c - 'a' + 'A') : c);
  }
}

// ---- a string pool ----------------------------------------------------------

// A pool holds a program's strings: about half are names of two to a dozen
// letters (control sequences, file extensions), the rest messages of a few
// words; one string in 40 holds a double quote, one in 500 a byte outside
// ASCII (shown in the ^^ notation). The check sum line ends it.
void make_pool(Random& random, std::uint64_t bytes) {
  Output out;
  std::string s;
  while (out.written() < bytes) {
    s.clear();
    if (random.chance(500)) {
      int length = random.between(1, 12);
      for (int i = 0; i < length; ++i)
        s.push_back(random.pick(kLetters));
    } else {
      int words = random.between(1, 12);
      for (int w = 0; w < words && s.size() < 80; ++w) {
        if (w > 0)
          s.push_back(' ');
        int length = word_length(random);
        for (int i = 0; i < length; ++i)
          s.push_back(random.pick(kLetters));
      }
    }
    if (random.chance(25))
      s.insert(random.below(static_cast<std::uint32_t>(s.size() + 1)), 1, '"');
    if (random.chance(2))
      s[random.below(static_cast<std::uint32_t>(s.size()))] = static_cast<char>(
          random.between(0x80, 0xFF));
    s.resize(std::min<std::size_t>(s.size(), 99));
    char length[3] = {static_cast<char>('0' + s.size() / 10),
                      static_cast<char>('0' + s.size() % 10), 0};
    out.put(length);
    out.put(s);
    out.put('\n');
  }
  out.put("*123456789\n");
}

// ---- text -------------------------------------------------------------------

// An entity as a document names a character by its code: half in the
// Unicode form, the rest in the other sets; digits of either case.
void put_entity(Random& random, Output& out) {
  static constexpr std::string_view kSets[] = {"U",  "U",  "U",  "U",  "U",  "C0", "C1", "C2",
                                               "C3", "C4", "C5", "C6", "C7", "CX", "CY"};
  out.put('&');
  out.put(kSets[random.below(std::size(kSets))]);
  out.put('-');
  std::string_view digits = random.chance(500) ? "0123456789abcdef" : "0123456789ABCDEF";
  for (int i = 0; i < 4; ++i)
    out.put(random.pick(digits));
  out.put(';');
}

// What is not an entity, though it starts like one: an ampersand in prose
// ("R&D", "& so"), an entity of another kind, one cut short or mistyped.
void put_near_entity(Random& random, Output& out) {
  static constexpr std::string_view kNear[] = {"R&D",       "&",        "&amp;",    "&C8-0041;",
                                               "&U-00e;",   "&U-00g9;", "&C-1234;", "&U00e9;",
                                               "&CZ-4e2d;", "&U-4E2D"};
  out.put(kNear[random.below(std::size(kNear))]);
}

// English prose in paragraphs of 1 to 12 lines filled to 50 to 78
// characters, an empty line between them. About one word in 25 is an
// entity (one every 150 bytes, as in prose that names foreign words by
// code), one in 200 something that only looks like one.
void make_text(Random& random, std::uint64_t bytes) {
  Output out;
  while (out.written() < bytes) {
    int lines = random.between(1, 12);
    bool sentence_start = true;
    for (int l = 0; l < lines; ++l) {
      int width = random.between(50, 78);
      std::uint64_t line_start = out.written();
      while (out.written() - line_start < static_cast<std::uint64_t>(width)) {
        if (out.written() != line_start)
          out.put(' ');
        if (random.chance(40)) {
          put_entity(random, out);
        } else if (random.chance(5)) {
          put_near_entity(random, out);
        } else if (random.chance(20)) {
          out.put_number(random.below(2000));
        } else {
          put_word(random, out, sentence_start);
        }
        sentence_start = false;
        if (random.chance(80)) {
          out.put(random.chance(700) ? '.' : '?');
          sentence_start = true;
        } else if (random.chance(70)) {
          out.put(random.pick(",,,,;:\""));
        }
      }
      out.put('\n');
    }
    out.put('\n');
  }
}

// ---- two-byte text ----------------------------------------------------------

std::string byte_range(int first, int last) {
  std::string bytes;
  for (int b = first; b <= last; ++b)
    bytes.push_back(static_cast<char>(b));
  return bytes;
}

struct TwoByteScript {
  std::string common_leads;  // the rows of the syllabaries and common ideographs
  std::string other_leads;
  std::string trails;
  std::string high_singles;  // one-byte characters with the high bit set
};

TwoByteScript shift_jis() {
  return {"\x82\x82\x82\x83\x81" + byte_range(0x88, 0x9F), byte_range(0xE0, 0xEF),
          byte_range(0x40, 0x7E) + byte_range(0x80, 0xFC), byte_range(0xA1, 0xDF)};
}

TwoByteScript big5() {
  return {"\xA1\xA1" + byte_range(0xA4, 0xC6), byte_range(0xC9, 0xF9),
          byte_range(0x40, 0x7E) + byte_range(0xA1, 0xFE), ""};
}

// One-byte and two-byte characters mixed at random, half each: a text that
// writes Latin words, numbers and markup among its native characters in no
// pattern a processor could learn. Lines of 10 to 80 bytes. The lead bytes
// come three times in four from the rows real text uses most; one one-byte
// character in 50 is a Shift-JIS half-width letter, about one character in
// 1000 an entity.
void make_two_byte(Random& random, std::uint64_t bytes, const TwoByteScript& script) {
  Output out;
  constexpr std::string_view kOneByte =
      "eeeeeeeetttttaaaaooooiiiinnnnsssrrrhhdlucmfywgpbvkETAOINS0123456789       ,.;:()-/<>=";
  while (out.written() < bytes) {
    std::uint64_t end = out.written() + static_cast<std::uint64_t>(random.between(10, 80));
    while (out.written() < end) {
      if (random.chance(500)) {
        out.put(random.pick(random.chance(750) ? script.common_leads : script.other_leads));
        out.put(random.pick(script.trails));
      } else if (random.chance(2)) {
        put_entity(random, out);
      } else if (!script.high_singles.empty() && random.chance(20)) {
        out.put(random.pick(script.high_singles));
      } else {
        out.put(random.pick(kOneByte));
      }
    }
    out.put('\n');
  }
}

// ---- reference lines --------------------------------------------------------

// Page groups as a program's pages cite identifiers: most pages 1 to 40
// lines, one in four up to 150, one in twenty up to the limit of 300. A
// line is "+ ALPHA KEY \]": ALPHA mostly a section number in brackets, one
// in 50 quoted with a blank inside; KEY an identifier of 1 to 20
// characters under a font's control sequence, one in ten in math form, one
// in 50 with a backslash in it.
void make_refs(Random& random, std::uint64_t bytes) {
  Output out;
  std::uint64_t page = 0;
  while (out.written() < bytes) {
    out.put('!');
    out.put_number(++page);
    out.put('\n');
    int lines = random.chance(700)   ? random.between(1, 40)
                : random.chance(830) ? random.between(41, 150)
                                     : random.between(151, 300);
    for (int l = 0; l < lines; ++l) {
      out.put("+ ");
      if (random.chance(20)) {
        out.put('"');
        put_word(random, out, false);
        out.put(' ');
        put_word(random, out, false);
        out.put('"');
      } else if (random.chance(800)) {
        out.put("\\[");
        out.put_number(random.between(1, 2500));
        out.put(']');
      } else {
        out.put_number(random.between(1, 2500));
      }
      out.put(' ');
      bool math = random.chance(100);
      if (math) {
        out.put("$\\");
      } else {
        out.put('\\');
        out.put(random.pick("\\\\\\\\\\\\..&&|"));
        out.put('{');
      }
      int length = random.between(1, 20);
      for (int i = 0; i < length; ++i) {
        char c = random.pick(kLetters);
        if (i > 0 && random.chance(60))
          c = '_';
        else if (random.chance(80))
          c = static_cast<char>(c - 'a' + 'A');
        out.put(c);
      }
      if (!math && random.chance(20))
        out.put("\\_x");
      out.put(math ? " $" : "}");
      out.put(" \\]\n");
    }
  }
}

// ---- a compiled process file ------------------------------------------------

// Words as the file stores them. Tables of character codes (most below
// U+3000); states of 2 to 20 of random lengths whose instructions are of
// every kind, in no order, with arguments half printable characters, the
// rest other characters and small numbers (state and jump targets).
void make_process(Random& random, std::uint32_t state_words) {
  Output out;
  std::uint32_t table_words = state_words / 3;
  auto split = [&](std::uint32_t total, int parts) {
    std::vector<std::uint32_t> lengths(static_cast<std::size_t>(parts), 0);
    for (std::uint32_t left = total; left > 0;) {
      std::uint32_t n = std::min(left,
                                 1 + random.below(total / static_cast<std::uint32_t>(parts) + 1));
      lengths[random.below(static_cast<std::uint32_t>(parts))] += n;
      left -= n;
    }
    return lengths;
  };
  std::vector<std::uint32_t> tables = split(table_words, random.between(1, 10));
  std::vector<std::uint32_t> states = split(state_words, random.between(2, 20));
  auto no_tables = static_cast<std::uint32_t>(tables.size());
  auto no_states = static_cast<std::uint32_t>(states.size());
  out.put_word32(7 + no_tables + table_words + no_states + state_words);
  for (std::uint32_t field : {1u, 2u, no_tables, table_words, no_states, state_words})
    out.put_word32(field);
  for (std::uint32_t length : tables)
    out.put_word32(length);
  for (std::uint32_t i = 0; i < table_words; ++i)
    out.put_word32(random.chance(700) ? random.below(0x3000) : random.below(0x10000));
  for (std::uint32_t length : states)
    out.put_word32(length);
  for (std::uint32_t i = 0; i < state_words; ++i) {
    std::uint32_t opcode = 1 + random.below(36);
    std::uint32_t argument = random.chance(500)   ? 0x20 + random.below(0x5F)
                             : random.chance(500) ? random.below(0x10000)
                                                  : random.below(300);
    out.put_word32(opcode << 24 | argument);
  }
}

// ---- a font -----------------------------------------------------------------

void put_segment_header(Output& out, int type, std::uint32_t length) {
  out.put('\x80');
  out.put(static_cast<char>(type));
  for (int shift = 0; shift < 32; shift += 8)
    out.put(static_cast<char>(length >> shift & 0xFF));
}

// A font as fonts are: a text segment of a few kilobytes (the font's
// dictionary, in lines ended by carriage returns), one binary segment of
// encrypted bytes, which look random, and the trailer of zeros.
void make_font(Random& random, std::uint32_t binary_bytes) {
  std::string text = "%!PS-AdobeFont-1.0: Bench 001.000\r";
  for (int i = 0, lines = random.between(40, 120); i < lines; ++i) {
    text += '/';
    for (int n = random.between(3, 14); n > 0; --n)
      text += random.pick(kLetters);
    text += ' ';
    text += std::to_string(random.below(100000));
    text += random.chance(500) ? " def\r" : " readonly def\r";
  }
  text += "currentfile eexec\r";
  std::string trailer;
  for (int i = 0; i < 8; ++i)
    trailer += std::string(64, '0') + '\r';
  trailer += "cleartomark\r";

  Output out;
  put_segment_header(out, 1, static_cast<std::uint32_t>(text.size()));
  out.put(text);
  put_segment_header(out, 2, binary_bytes);
  for (std::uint32_t i = 0; i < binary_bytes; i += 8) {
    std::uint64_t word = random.next();
    for (std::uint32_t k = 0; k < 8 && i + k < binary_bytes; ++k)
      out.put(static_cast<char>(word >> (8 * k) & 0xFF));
  }
  put_segment_header(out, 1, static_cast<std::uint32_t>(trailer.size()));
  out.put(trailer);
  out.put("\x80\x03");
}

// ---- page images ------------------------------------------------------------

// A printed page at 300 dots per inch: margins of half an inch to an inch,
// columns of 6 to 8 inches (as many as the width holds), lines of text 24
// to 44 rows high with 10 to 30 rows between, paragraphs of 1 to 12 lines
// with an empty line after, words of 30 to 200 dots, ragged line ends. In
// a word's rows a quarter of a bitmap's bits are set, a third of a pixmap's
// pixels dark. A pixmap also holds a photograph, a block of random pixels,
// in the middle third of the page.
class Page {
 public:
  Page(Random& random, std::uint32_t width, std::uint32_t height, bool pixmap)
      : random_(random),
        width_(width),
        height_(height),
        pixmap_(pixmap),
        row_(pixmap ? 3 * std::size_t{width} : (std::size_t{width} + 7) / 8) {}

  void write() {
    Output out;
    out.put(pixmap_ ? "P6\n" : "P4\n");
    out.put_number(width_);
    out.put(' ');
    out.put_number(height_);
    out.put(pixmap_ ? "\n255\n" : "\n");
    std::uint32_t left = between_scaled(150, 300);
    std::uint32_t right = width_ - std::min(width_, between_scaled(150, 300));
    std::uint32_t top = between_scaled(150, 300);
    std::uint32_t bottom = height_ - std::min(height_, between_scaled(150, 300));
    std::uint32_t photo_top = height_ / 3, photo_bottom = height_ / 2;
    std::uint32_t row = 0;
    auto blank_rows = [&](std::uint32_t until) {
      for (; row < until && row < height_; ++row) {
        clear();
        if (pixmap_ && row >= photo_top && row < photo_bottom)
          photograph(left, right);
        put_row(out);
      }
    };
    blank_rows(top);
    int paragraph_lines = random_.between(1, 12);
    while (row < bottom) {
      std::uint32_t line_height = static_cast<std::uint32_t>(random_.between(24, 44));
      std::vector<std::pair<std::uint32_t, std::uint32_t>> words =
          line_of_words(left, right, paragraph_lines == 1);
      for (std::uint32_t r = 0; r < line_height && row < bottom; ++r, ++row) {
        clear();
        for (auto [start, end] : words)
          ink(start, end);
        if (pixmap_ && row >= photo_top && row < photo_bottom)
          photograph(left, right);
        put_row(out);
      }
      std::uint32_t gap = static_cast<std::uint32_t>(random_.between(10, 30));
      if (--paragraph_lines == 0) {
        gap += line_height;
        paragraph_lines = random_.between(1, 12);
      }
      blank_rows(std::min(row + gap, bottom));
    }
    blank_rows(height_);
  }

 private:
  // A length in dots of the 300-dot page, no more than a tenth of the width.
  std::uint32_t between_scaled(int low, int high) {
    return std::min(static_cast<std::uint32_t>(random_.between(low, high)), width_ / 10);
  }

  // The words of one line across every column, as ranges of columns.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> line_of_words(std::uint32_t left,
                                                                     std::uint32_t right,
                                                                     bool last_of_paragraph) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> words;
    constexpr std::uint32_t kColumn = 2100, kGutter = 90;
    for (std::uint32_t column = left; column < right; column += kColumn + kGutter) {
      std::uint32_t end = std::min(right, column + kColumn);
      if (last_of_paragraph)
        end = column + (end - column) * static_cast<std::uint32_t>(random_.between(10, 90)) / 100;
      std::uint32_t x = column;
      for (;;) {
        std::uint32_t w = static_cast<std::uint32_t>(random_.between(30, 200));
        if (x + w > end)
          break;
        words.emplace_back(x, x + w);
        x += w + static_cast<std::uint32_t>(random_.between(20, 30));
      }
    }
    return words;
  }

  void clear() { std::fill(row_.begin(), row_.end(), pixmap_ ? '\xFF' : '\0'); }

  void ink(std::uint32_t start, std::uint32_t end) {
    if (!pixmap_) {
      for (std::uint32_t byte = start / 8; byte < (end + 7) / 8; byte += 8) {
        std::uint64_t bits = random_.next() & random_.next();
        for (std::uint32_t k = 0; k < 8 && byte + k < (end + 7) / 8; ++k)
          row_[byte + k] = static_cast<char>(bits >> (8 * k));
      }
      return;
    }
    for (std::uint32_t x = start; x < end; ++x) {
      std::uint64_t r = random_.next();
      if ((r & 0xFF) < 85) {
        row_[3 * x] = static_cast<char>(r >> 8 & 0x3F);
        row_[3 * x + 1] = static_cast<char>(r >> 16 & 0x3F);
        row_[3 * x + 2] = static_cast<char>(r >> 24 & 0x3F);
      }
    }
  }

  void photograph(std::uint32_t left, std::uint32_t right) {
    std::uint32_t start = left + (right - left) / 4, end = right - (right - left) / 4;
    for (std::uint32_t x = start; x < end; ++x) {
      std::uint64_t r = random_.next();
      for (int k = 0; k < 3; ++k)
        row_[3 * x + static_cast<std::uint32_t>(k)] = static_cast<char>(r >> (8 * k));
    }
  }

  void put_row(Output& out) { out.put(std::string_view(row_.data(), row_.size())); }

  Random& random_;
  std::uint32_t width_, height_;
  bool pixmap_;
  std::vector<char> row_;
};

// ---- an index file ----------------------------------------------------------

// The keys all programs draw from: identifiers of 1 to 15 characters, of
// every length alike, mostly lower case with some capitals, digits and
// underscores, each under a prefix that gives its font (an identifier's
// most often). The same seed for every file, so that the programs of one
// run share keys and ixmerge joins their entries.
std::vector<std::string> vocabulary(std::size_t size) {
  Random random(20231107);
  static constexpr std::string_view kPrefixes[] = {"\\\\", "\\\\", "\\\\", "\\\\", "\\\\",
                                                   "\\\\", "  ",   "  ",   "\\.",  "\\&",
                                                   "\\9",  "\\|",  "\\$"};
  std::vector<std::string> keys;
  keys.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    std::string key(kPrefixes[random.below(std::size(kPrefixes))]);
    key += '{';
    for (int n = random.between(1, 15), k = 0; k < n; ++k) {
      std::uint32_t kind = random.below(100);
      char c = random.pick(kLetters);
      if (k > 0 && kind < 6)
        c = static_cast<char>('0' + random.below(10));
      else if (k > 0 && kind < 12)
        c = '_';
      else if (kind >= 90)
        c = static_cast<char>(c - 'a' + 'A');
      key += c;
    }
    key += '}';
    keys.push_back(std::move(key));
  }
  return keys;
}

// One program's index: ENTRIES different keys of the vocabulary (three
// times as many keys as one file takes, so that a key is in about a third
// of the files) in random order, each with 1 to 20 references, half of
// entries with one; one reference in ten marked as the definition; a line
// that grows past 70 characters goes on on the next.
void make_index(Random& random, std::uint32_t entries) {
  std::vector<std::string> keys = vocabulary(std::size_t{entries} * 3);
  Output out;
  for (std::uint32_t i = 0; i < entries; ++i) {
    std::swap(keys[i], keys[i + random.below(static_cast<std::uint32_t>(keys.size() - i))]);
    out.put("\\I");
    out.put(keys[i]);
    std::size_t line = keys[i].size() + 2;
    int references = 1;
    while (references < 20 && random.chance(500))
      ++references;
    std::uint32_t section = random.between(1, 2000);
    for (int r = 0; r < references; ++r) {
      out.put(',');
      if (line > 70) {
        out.put('\n');
        line = 0;
      }
      out.put(' ');
      bool definition = random.chance(100);
      if (definition)
        out.put("\\[");
      out.put_number(section);
      if (definition)
        out.put(']');
      line += 8;
      section += static_cast<std::uint32_t>(random.between(1, 60));
    }
    out.put(".\n");
  }
}

std::uint64_t number(const char* text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text, text + std::strlen(text), value);
  if (error != std::errc() || *end != '\0') {
    std::fprintf(stderr, "inputs: not a number: %s\n", text);
    std::exit(2);
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: inputs KIND SEED SIZE...\n", stderr);
    return 2;
  }
  std::string_view kind = argv[1];
  Random random(number(argv[2]));
  std::uint64_t size = number(argv[3]);
  if (kind == "pool")
    make_pool(random, size);
  else if (kind == "text")
    make_text(random, size);
  else if (kind == "sjis")
    make_two_byte(random, size, shift_jis());
  else if (kind == "big5")
    make_two_byte(random, size, big5());
  else if (kind == "refs")
    make_refs(random, size);
  else if (kind == "ocp")
    make_process(random, static_cast<std::uint32_t>(size));
  else if (kind == "pfb")
    make_font(random, static_cast<std::uint32_t>(size));
  else if ((kind == "pbm" || kind == "ppm") && argc == 5)
    Page(random, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(number(argv[4])),
         kind == "ppm")
        .write();
  else if (kind == "index")
    make_index(random, static_cast<std::uint32_t>(size));
  else {
    std::fprintf(stderr, "inputs: unknown kind %s\n", argv[1]);
    return 2;
  }
  return 0;
}
