#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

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
  std::string pfa;
};

Conversion convert(std::string input) {
  std::FILE* in = fmemopen(input.data(), input.size(), "rb");
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  PfbOutcome outcome = convert_pfb_to_pfa(in, out, nullptr).outcome;
  std::fclose(out);
  std::fclose(in);
  Conversion c{outcome, std::string(text, size)};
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
