#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "raster_box.h"

namespace {

ScanStatus header_of(std::string bytes, ImageHeader& header) {
  std::FILE* in = bytes.empty() ? std::fopen("/dev/null", "rb")
                                : fmemopen(bytes.data(), bytes.size(), "rb");
  int error_number = 0;
  ScanStatus status = read_header(in, header, error_number);
  std::fclose(in);
  return status;
}

std::size_t naive_first(const std::vector<unsigned char>& bytes, const unsigned char* pair) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] != pair[i % 2])
      return i;
  return no_difference;
}
std::size_t naive_last(const std::vector<unsigned char>& bytes, const unsigned char* pair) {
  for (std::size_t i = bytes.size(); i > 0; --i)
    if (bytes[i - 1] != pair[(i - 1) % 2])
      return i - 1;
  return no_difference;
}

// Short rows at every length and with differences everywhere; long ones
// with differences near the ends and the block edges.
TEST(Background, AgreesWithAByteByByteScan) {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 80; ++n)
    lengths.push_back(n);
  lengths.insert(lengths.end(), {255, 256, 257, 511, 512, 520, 1000, 1031});
  const unsigned char pairs[][2] = {{0, 0}, {0xff, 0xff}, {0x03, 0xe8}};
  for (const auto& pair : pairs) {
    Background background(pair[0], pair[1]);
    for (std::size_t n : lengths) {
      std::vector<unsigned char> row(n);
      for (std::size_t i = 0; i < n; ++i)
        row[i] = pair[i % 2];
      ASSERT_EQ(background.first_difference(row), no_difference);
      ASSERT_EQ(background.last_difference(row), no_difference);
      for (std::size_t a = 0; a < n; ++a) {
        if (n > 80 && a >= 40 && a + 40 <= n && a % 256 >= 9 && a % 256 <= 247)
          continue;
        for (std::size_t b = a; b < n; b += n <= 80 ? 7 : 127) {
          std::vector<unsigned char> changed = row;
          changed[a] ^= 0x01;
          changed[b] ^= 0x80;
          ASSERT_EQ(background.first_difference(changed), naive_first(changed, pair)) << n << " " << a;
          ASSERT_EQ(background.last_difference(changed), naive_last(changed, pair)) << n << " " << b;
        }
      }
    }
  }
}

// Every column of rows of several widths, with all padding bits set.
TEST(InkFinder, BitmapColumnsMostSignificantBitFirst) {
  for (unsigned width : {1u, 7u, 8u, 9u, 63u, 64u, 65u, 300u, 2100u}) {
    InkFinder finder({ImageFormat::bitmap, width, 1, 0});
    for (unsigned x = 0; x < width; ++x) {
      std::vector<unsigned char> row((width + 7) / 8, 0);
      row.back() = static_cast<unsigned char>(width % 8 == 0 ? 0 : 0xff >> (width % 8));
      row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
      RowInk ink = finder.find(row);
      ASSERT_TRUE(ink.found) << width << " " << x;
      ASSERT_EQ(ink.left, x);
      ASSERT_EQ(ink.right, x);
    }
  }
}

TEST(InkFinder, PixmapSamples) {
  // maxval 15: the background is 15 and 255 is ink.
  InkFinder dim({ImageFormat::pixmap, 3, 1, 15});
  const unsigned char dim_row[] = {15, 15, 15, 15, 255, 15, 15, 15, 15};
  RowInk ink = dim.find(dim_row);
  EXPECT_EQ(ink.left, 1u);
  EXPECT_EQ(ink.right, 1u);
  const unsigned char blank[] = {15, 15, 15, 15, 15, 15, 15, 15, 15};
  EXPECT_FALSE(dim.find(blank).found);

  // maxval 1000 (03e8): two-byte samples; a low byte alone makes ink.
  ImageHeader deep{ImageFormat::pixmap, 3, 1, 1000};
  EXPECT_EQ(row_bytes(deep), 18u);
  const unsigned char deep_row[] = {3, 0xe8, 3, 0xe8, 3, 0xe8, 3, 0xe8, 3, 0xe8, 3, 0xe7,
                                    3, 0xe8, 3, 0xe8, 3, 0xe8};
  ink = InkFinder(deep).find(deep_row);
  EXPECT_EQ(ink.left, 1u);
  EXPECT_EQ(ink.right, 1u);
}

TEST(Header, LinesAndComments) {
  ImageHeader header;
  EXPECT_EQ(header_of("P6\n# a\n3\t2 trailing\n# maxval next\n65535\n", header),
            ScanStatus::complete);
  EXPECT_EQ(header.format, ImageFormat::pixmap);
  EXPECT_EQ(header.width, 3u);
  EXPECT_EQ(header.height, 2u);
  EXPECT_EQ(header.maxval, 65535u);

  // Comments are skipped whole; other long lines are seen in 1023-byte pieces.
  std::string comment = "#" + std::string(3000, '9') + "\n";
  EXPECT_EQ(header_of("P6\n" + comment + "2 1\n" + comment + "255\n", header),
            ScanStatus::complete);
  EXPECT_EQ(header.maxval, 255u);
  EXPECT_EQ(header_of(std::string(1023, 'x') + "P4\n1 1\n", header), ScanStatus::complete);

  for (const char* bad : {"", "P4 1 1\n", "P4\n", "P4\n16\n", "P4\n-1 1\n", "P4\n4294967296 1\n",
                          "P6\n1 1\n", "P6\n1 1\n\n", "P6\n1 1\n0\n", "P6\n1 1\n65536\n"})
    EXPECT_EQ(header_of(bad, header), ScanStatus::not_in_format) << bad;
  EXPECT_EQ(header_of("P4\n4294967295 1\n", header), ScanStatus::complete);
  EXPECT_EQ(row_bytes(header), 536870912u);
  EXPECT_EQ(row_bytes({ImageFormat::pixmap, 4294967295u, 1, 65535}), 25769803770u);
}

// Widths and heights near 2^32 times 72 need 64 bits.
TEST(Box, LargestImage) {
  ImageHeader huge{ImageFormat::pixmap, 4294967295u, 4294967295u, 255};
  BoundingBox box = compute_box(huge, {true, 4294967294u, 4294967294u, 0, 0}, 1, true);
  EXPECT_EQ(box.whole[0], 309237645168u);
  EXPECT_EQ(box.whole[1], 309237645168u);
  EXPECT_EQ(box.whole[2], 309237645240u);
  EXPECT_EQ(box.whole[3], 309237645240u);
  EXPECT_EQ(box.exact[3], 309237645240.0);
}

}  // namespace
