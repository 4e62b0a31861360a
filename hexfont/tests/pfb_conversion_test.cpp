#include <gtest/gtest.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "pfb_conversion.h"

namespace {

std::string segment(int type, std::string_view data) {
  std::string s{'\x80', static_cast<char>(type)};
  for (int shift = 0; shift < 32; shift += 8)
    s += static_cast<char>((data.size() >> shift) & 0xff);
  return s.append(data);
}
const std::string kEnd = "\x80\x03";

struct Conversion {
  PfbOutcome outcome;
  int segment_type;
  std::string pfa;
  int error_number;
};

// An input that gives its bytes, then fails every read with `error` as its
// reason (0: a failure that comes with none).
struct FailingInput {
  std::string_view rest;
  int error;
};

ssize_t read_then_fail(void* cookie, char* data, std::size_t size) {
  auto* input = static_cast<FailingInput*>(cookie);
  if (input->rest.empty()) {
    errno = input->error;
    return -1;
  }
  std::size_t taken = input->rest.copy(data, size);
  input->rest.remove_prefix(taken);
  return static_cast<ssize_t>(taken);
}

// With `read_error`, every read after the input fails with that reason.
Conversion convert(std::string input, std::optional<int> read_error = std::nullopt) {
  // An empty memory stream still needs a buffer to point at.
  char empty[1];
  FailingInput failing{input, read_error.value_or(0)};
  std::FILE* in = read_error
                      ? fopencookie(&failing, "rb", {read_then_fail, nullptr, nullptr, nullptr})
                      : fmemopen(input.empty() ? empty : input.data(), input.size(), "rb");
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  PfbResult result = convert_pfb_to_pfa(in, out, nullptr);
  std::fclose(out);
  std::fclose(in);
  Conversion c{result.outcome, result.segment_type, std::string(text, size), result.error_number};
  std::free(text);
  return c;
}

std::string repeat(std::string_view piece, int count) {
  std::string text;
  while (count-- > 0)
    text += piece;
  return text;
}

// Decodes one binary segment's hexadecimal lines, checking their layout.
std::string decode_hex_lines(std::string_view lines, std::size_t length) {
  std::string bytes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i % 61 == 60 || i + 1 == lines.size()) {
      EXPECT_EQ(lines[i], '\n') << "at " << i;
      continue;
    }
    bytes += static_cast<char>(std::stoi(std::string(lines.substr(i++, 2)), nullptr, 16));
  }
  EXPECT_EQ(lines.size(), 2 * length + length / 30 + 1);
  return bytes;
}

// The lengths of the lines a binary segment becomes, around each line end.
TEST(Conversion, BinaryLineLengthsAroundTheLineEnds) {
  struct Case {
    std::size_t length;
    std::vector<std::size_t> lines;
  };
  const Case cases[] = {{0, {0}},           {1, {2}},
                        {29, {58}},         {30, {60, 0}},
                        {31, {60, 2}},      {59, {60, 58}},
                        {60, {60, 60, 0}},  {61, {60, 60, 2}},
                        {89, {60, 60, 58}}, {90, {60, 60, 60, 0}}};
  for (const Case& c : cases) {
    std::string expected;
    for (std::size_t digits : c.lines)
      expected += repeat("c3", static_cast<int>(digits / 2)) + "\n";
    Conversion out = convert(segment(2, std::string(c.length, '\xc3')) + kEnd);
    EXPECT_EQ(out.outcome, PfbOutcome::end_segment);
    EXPECT_EQ(out.pfa, expected) << "length " << c.length;
  }
}

// Text segments: only a carriage return changes, wherever it stands; a
// binary segment's 0d byte stays a byte.
TEST(Conversion, CarriageReturnsInTextSegments) {
  EXPECT_EQ(convert(segment(1, "") + segment(1, "a") + kEnd).pfa, "a");
  EXPECT_EQ(convert(segment(1, "\r") + segment(1, "a\r\nb\n\rc\r\r") + segment(2, "\r") + kEnd).pfa,
            "\na\n\nb\n\nc\n\n0d\n");
}

// Type 0 and 4 are the unknown types on either side of the known ones.
TEST(Conversion, EverySegmentType) {
  const std::string text = segment(1, "t");
  EXPECT_EQ(convert(text + segment(2, "b") + kEnd).outcome, PfbOutcome::end_segment);
  for (int type : {0, 4, 127, 128, 255}) {
    Conversion c = convert(text + segment(type, "x") + kEnd);
    EXPECT_EQ(c.outcome, PfbOutcome::unknown_type) << type;
    EXPECT_EQ(c.segment_type, type);
    EXPECT_EQ(c.pfa, "t");
  }
  EXPECT_EQ(convert(text + kEnd + segment(4, "ignored")).pfa, "t");
}

// A font cut after each of its bytes: the outcome says where the cut fell,
// and the output is the converted part of the whole font's output.
TEST(Conversion, InputCutAtEveryByte) {
  const std::string font = segment(1, "ab") + segment(2, "\x01\x02") + kEnd;
  const std::string whole = convert(font).pfa;
  ASSERT_EQ(whole, "ab0102\n");
  using O = PfbOutcome;
  const O outcomes[] = {O::not_pfb,       // nothing
                        O::unknown_type,  // marker only: the type is the end of the input
                        O::truncated,    O::truncated, O::truncated, O::truncated,  // in the length
                        O::truncated,    O::truncated,                              // in the data
                        O::not_pfb,  // after a whole segment
                        O::unknown_type, O::truncated, O::truncated, O::truncated,
                        O::truncated,    O::truncated, O::truncated,
                        O::not_pfb,  // after the binary segment
                        O::unknown_type};
  static_assert(std::size(outcomes) == 18);
  for (std::size_t cut = 0; cut < font.size(); ++cut) {
    Conversion c = convert(font.substr(0, cut));
    EXPECT_EQ(c.outcome, outcomes[cut]) << "cut at " << cut;
    EXPECT_EQ(c.pfa, whole.substr(0, c.pfa.size())) << "cut at " << cut;
    // A read failing there instead is never taken for the end of the input.
    Conversion failed = convert(font.substr(0, cut), EIO);
    EXPECT_EQ(failed.outcome, O::read_error) << "read failing at " << cut;
    EXPECT_EQ(failed.error_number, EIO) << "read failing at " << cut;
    EXPECT_EQ(failed.pfa, c.pfa) << "read failing at " << cut;
  }
  EXPECT_EQ(convert(font.substr(0, 10)).pfa, "ab");
  EXPECT_EQ(convert(font.substr(0, 15)).pfa, "ab01");
  // Nothing is read after the end segment.
  EXPECT_EQ(convert(font, EIO).outcome, O::end_segment);
}

// A stream that fails without giving a reason (errno left 0) still fails
// the conversion, with EIO as the reason.
TEST(Conversion, FailuresWithoutAReason) {
  const std::string font = segment(1, "ab") + kEnd;
  Conversion read = convert(font.substr(0, 7), 0);
  EXPECT_EQ(read.outcome, PfbOutcome::read_error);
  EXPECT_EQ(read.error_number, EIO);

  // Every write takes nothing.
  auto take_nothing = [](void*, const char*, std::size_t) -> ssize_t { return 0; };
  std::FILE* out = fopencookie(nullptr, "w", {nullptr, take_nothing, nullptr, nullptr});
  ASSERT_NE(out, nullptr);
  std::setvbuf(out, nullptr, _IONBF, 0);
  std::FILE* in = fmemopen(const_cast<char*>(font.data()), font.size(), "rb");
  PfbResult write = convert_pfb_to_pfa(in, out, nullptr);
  std::fclose(in);
  std::fclose(out);
  EXPECT_EQ(write.outcome, PfbOutcome::write_error);
  EXPECT_EQ(write.error_number, EIO);
}

// The output buffer's end (at 1 MiB) falls at every place of a hexadecimal
// line: text of every length up to a line's width more than most of the
// buffer moves where the lines start.
TEST(Conversion, LinesAcrossTheOutputBuffer) {
  std::string bytes;
  for (int i = 0; i < 70000; ++i)
    bytes += static_cast<char>(i % 253);
  for (std::size_t shift = 0; shift <= 61; ++shift) {
    const std::size_t text = (1 << 20) - 4000 + shift;
    Conversion c = convert(segment(1, std::string(text, 't')) + segment(2, bytes) + kEnd);
    ASSERT_EQ(c.outcome, PfbOutcome::end_segment);
    ASSERT_TRUE(decode_hex_lines(std::string_view(c.pfa).substr(text), bytes.size()) == bytes)
        << "text of " << text;
  }
}

TEST(Conversion, LinesOfSixtyDigitsRestartInEverySegment) {
  // A length that is a multiple of 30 ends with an empty line.
  EXPECT_EQ(convert(segment(2, std::string(60, 'Z')) + kEnd).pfa,
            repeat("5a", 30) + "\n" + repeat("5a", 30) + "\n\n");
  EXPECT_EQ(convert(segment(2, std::string(31, '\0')) + kEnd).pfa, repeat("0", 60) + "\n00\n");
  EXPECT_EQ(convert(segment(2, "") + kEnd).pfa, "\n");
  std::string twenty(20, '\x10');
  EXPECT_EQ(convert(segment(2, twenty) + segment(2, twenty) + kEnd).pfa,
            repeat("10", 20) + "\n" + repeat("10", 20) + "\n");
}

// Every byte value, in segments longer than the conversion's buffers.
TEST(Conversion, LongSegmentsOfEveryByteValue) {
  std::string bytes;
  for (int i = 0; i < 400000; ++i)
    bytes += static_cast<char>(i * 7 + i / 251);
  std::string text = bytes;
  for (char& ch : text)
    ch = ch == '\r' ? '\n' : ch;
  Conversion c = convert(segment(1, bytes) + segment(2, bytes) + kEnd);
  ASSERT_EQ(c.outcome, PfbOutcome::end_segment);
  EXPECT_TRUE(c.pfa.substr(0, text.size()) == text);
  EXPECT_TRUE(decode_hex_lines(std::string_view(c.pfa).substr(text.size()), bytes.size()) == bytes);
}

// A real font: its text segments come back with line feeds, its binary
// segments decode back from the hexadecimal lines.
TEST(RealFont, DecodesBackToItsSegments) {
  std::ifstream file(REAL_FONT, std::ios::binary);
  ASSERT_TRUE(file) << REAL_FONT << " is missing: install the package t1-oldslavic";
  std::string pfb((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Conversion c = convert(pfb);
  ASSERT_EQ(c.outcome, PfbOutcome::end_segment);
  std::string_view pfa = c.pfa;
  std::size_t at = 0;
  for (int type; (type = pfb.at(at + 1)) != 3;) {
    std::size_t length = 0;
    for (int i = 0; i < 4; ++i)
      length |= std::size_t{static_cast<unsigned char>(pfb.at(at + 2 + i))} << (8 * i);
    std::string data = pfb.substr(at + 6, length);
    at += 6 + length;
    std::size_t converted = type == 2 ? 2 * length + length / 30 + 1 : length;
    if (type == 2) {
      EXPECT_TRUE(decode_hex_lines(pfa.substr(0, converted), length) == data);
    } else {
      for (char& ch : data)
        ch = ch == '\r' ? '\n' : ch;
      EXPECT_TRUE(pfa.substr(0, converted) == data);
    }
    pfa.remove_prefix(converted);
  }
  EXPECT_TRUE(pfa.empty());
}

}  // namespace
