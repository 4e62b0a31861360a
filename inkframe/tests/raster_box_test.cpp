/*
 * Checks the header reader, row_bytes, the Background search, the RasterScanner, scan_image and
 * compute_box against hand-worked values and against plain byte-by-byte or pixel-by-pixel
 * reference scans written here. The Background and scanner tests compare the fast code with these
 * references over many lengths, offsets and piece sizes, so that any way of splitting a row must
 * give the same ink. Header cases go through read_header on in-memory streams, and read failures
 * come from a cookie stream that gives its bytes and then fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "raster_box.h"

namespace {

ScanStatus header_of(std::string bytes, ImageHeader& header) {
  // An empty input is read from /dev/null instead of fmemopen, so the header reader meets the end
  // of the input at once.
  std::FILE* in = bytes.empty() ? std::fopen("/dev/null", "rb")
                                : fmemopen(bytes.data(), bytes.size(), "rb");
  int error_number = 0;
  ScanStatus status = read_header(in, header, error_number);
  std::fclose(in);
  return status;
}

// Reference scans: the background byte at offset i is pair[i % 2], the same parity rule Background
// keeps through its even and odd bytes.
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
  // These lengths put rows one short of, at and just past one and two 256-byte blocks, plus
  // lengths that leave tails that are not whole words.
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
        // Long rows only test a first change within 40 bytes of either end or within 9 bytes of a
        // block boundary (a % 256 below 9 or above 247), where the block and word loops hand over.
        if (n > 80 && a >= 40 && a + 40 <= n && a % 256 >= 9 && a % 256 <= 247)
          continue;
        for (std::size_t b = a; b < n; b += n <= 80 ? 7 : 127) {
          std::vector<unsigned char> changed = row;
          // Flipping different bits at a and b keeps a difference even when a equals b (the byte
          // changes by 0x81).
          changed[a] ^= 0x01;
          changed[b] ^= 0x80;
          ASSERT_EQ(background.first_difference(changed), naive_first(changed, pair))
              << n << " " << a;
          ASSERT_EQ(background.last_difference(changed), naive_last(changed, pair))
              << n << " " << b;
        }
      }
    }
  }
}

// The ink of a raster given to a scanner in pieces of `piece` bytes.
InkExtremes ink_of(const ImageHeader& header, std::vector<unsigned char> raster,
                   std::size_t piece = 1 << 20) {
  // The raster is a copy, since take clears a bitmap row's padding bits in place; the default
  // piece of 1 << 20 bytes gives these small rasters in one call.
  RasterScanner scanner(header);
  for (std::size_t i = 0; i < raster.size(); i += piece)
    scanner.take(std::span(raster).subspan(i, std::min(piece, raster.size() - i)));
  return scanner.ink();
}

// Every column of rows of several widths, with all padding bits set.
TEST(RasterScanner, BitmapColumnsMostSignificantBitFirst) {
  for (unsigned width : {1u, 7u, 8u, 9u, 63u, 64u, 65u, 300u, 2100u}) {
    for (unsigned x = 0; x < width; ++x) {
      std::vector<unsigned char> row((width + 7) / 8, 0);
      // Sets every padding bit: for width 9, 0xff >> 1 gives 0x7f, so only the mask keeps the
      // padding out of the ink.
      row.back() = static_cast<unsigned char>(width % 8 == 0 ? 0 : 0xff >> (width % 8));
      row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
      InkExtremes ink = ink_of({ImageFormat::bitmap, width, 1, 0}, row);
      ASSERT_TRUE(ink.found) << width << " " << x;
      ASSERT_EQ(ink.xmin, x);
      ASSERT_EQ(ink.xmax, x);
    }
  }
}

TEST(RasterScanner, PixmapSamples) {
  // maxval 15: the background is 15 and 255 is ink.
  ImageHeader dim{ImageFormat::pixmap, 3, 1, 15};
  // Pixel 1's first sample is at offset 4, and 4 / 3 is 1.
  InkExtremes ink = ink_of(dim, {15, 15, 15, 15, 255, 15, 15, 15, 15});
  EXPECT_EQ(ink.xmin, 1u);
  EXPECT_EQ(ink.xmax, 1u);
  EXPECT_FALSE(ink_of(dim, std::vector<unsigned char>(9, 15)).found);

  // maxval 1000 (03e8): two-byte samples; a low byte alone makes ink.
  ImageHeader deep{ImageFormat::pixmap, 3, 1, 1000};
  EXPECT_EQ(row_bytes(deep), 18u);
  // Offset 11 holds 0xe7 instead of 0xe8; 11 / 6 gives pixel 1.
  ink = ink_of(deep,
               {3, 0xe8, 3, 0xe8, 3, 0xe8, 3, 0xe8, 3, 0xe8, 3, 0xe7, 3, 0xe8, 3, 0xe8, 3, 0xe8});
  EXPECT_EQ(ink.xmin, 1u);
  EXPECT_EQ(ink.xmax, 1u);
}

// The ink of a raster, pixel by pixel.
InkExtremes plain_ink(const ImageHeader& h, const std::vector<unsigned char>& raster) {
  InkExtremes ink;
  std::size_t row_length = row_bytes(h);
  for (std::uint32_t y = 0; y < h.height; ++y) {
    const unsigned char* row = raster.data() + y * row_length;
    for (std::uint32_t x = 0; x < h.width; ++x) {
      bool is_ink = false;
      if (h.format == ImageFormat::bitmap) {
        // Only x below the width is read, so the reference never sees padding bits.
        is_ink = (row[x / 8] >> (7 - x % 8)) & 1;
      } else if (h.maxval > 255) {
        for (int c = 0; c < 3; ++c)
          is_ink |= row[6 * x + 2 * c] * 256u + row[6 * x + 2 * c + 1] != h.maxval;
      } else {
        for (int c = 0; c < 3; ++c)
          is_ink |= row[3 * x + c] != h.maxval;
      }
      if (!is_ink)
        continue;
      if (!ink.found)
        ink = {true, x, x, y, y};
      ink.xmin = std::min(ink.xmin, x);
      ink.xmax = std::max(ink.xmax, x);
      ink.ymax = y;
    }
  }
  return ink;
}

// Sparse ink in random images of every kind, given in pieces of sizes that
// split rows, samples and words anywhere.
TEST(RasterScanner, AnyPiecesGiveThePixelByPixelInk) {
  // A fixed seed makes each failure repeat with the same images.
  std::mt19937 random(12);
  const ImageHeader headers[] = {
      {ImageFormat::bitmap, 13, 9, 0},    {ImageFormat::bitmap, 64, 7, 0},
      {ImageFormat::bitmap, 700, 5, 0},   {ImageFormat::pixmap, 5, 8, 255},
      {ImageFormat::pixmap, 101, 6, 255}, {ImageFormat::pixmap, 7, 9, 256},
      {ImageFormat::pixmap, 90, 5, 1000}, {ImageFormat::pixmap, 4, 4, 3},
  };
  for (const ImageHeader& h : headers) {
    std::size_t length = row_bytes(h) * h.height;
    std::vector<unsigned char> blank(length);
    // A blank two-byte pixmap alternates maxval's high byte at even offsets with its low byte (the
    // cast keeps the low eight bits) at odd ones.
    for (std::size_t i = 0; i < length; ++i)
      blank[i] = h.format == ImageFormat::bitmap ? 0
                 : h.maxval > 255
                     ? static_cast<unsigned char>(i % 2 == 0 ? h.maxval >> 8 : h.maxval)
                     : static_cast<unsigned char>(h.maxval);
    for (int round = 0; round < 200; ++round) {
      std::vector<unsigned char> raster = blank;
      // Rounds with round % 4 equal to 0 flip nothing and test an image without ink.
      for (int n = round % 4; n > 0; --n)
        raster[random() % length] ^= static_cast<unsigned char>(1 << random() % 8);
      InkExtremes want = plain_ink(h, raster);
      // Pieces of 1, 3 and 37 bytes start at odd offsets and split samples and words; 8 lines up
      // with words; length gives the whole raster at once.
      for (std::size_t piece :
           {std::size_t{1}, std::size_t{3}, std::size_t{8}, std::size_t{37}, length}) {
        InkExtremes got = ink_of(h, raster, piece);
        ASSERT_EQ(got.found, want.found) << h.width << " " << round << " " << piece;
        if (!want.found)
          continue;
        ASSERT_EQ(got.xmin, want.xmin) << h.width << " " << round << " " << piece;
        ASSERT_EQ(got.xmax, want.xmax) << h.width << " " << round << " " << piece;
        ASSERT_EQ(got.ymin, want.ymin) << h.width << " " << round << " " << piece;
        ASSERT_EQ(got.ymax, want.ymax) << h.width << " " << round << " " << piece;
      }
    }
  }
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
  // The 1023 x's fill one line piece, so "P4\n" comes as a line of its own.
  EXPECT_EQ(header_of(std::string(1023, 'x') + "P4\n1 1\n", header), ScanStatus::complete);
  // With 1022 x's the piece takes the 'P' too, and the next line is only "4\n".
  EXPECT_EQ(header_of(std::string(1022, 'x') + "P4\n1 1\n", header), ScanStatus::not_in_format);

  // Carriage returns: the magic must stand alone, numbers end before them.
  EXPECT_EQ(header_of("P6\r\n1 1\n255\n", header), ScanStatus::not_in_format);
  // is_space counts '\r', yet the numbers stop at it, so 7, 5 and 1 are read; a comment ending in
  // "\r\n" is still skipped.
  EXPECT_EQ(header_of("P6\n#\r\n7 5\r\n#\r\n1\r\n", header), ScanStatus::complete);
  EXPECT_EQ(header.width * 100 + header.height * 10 + header.maxval, 751u);
  // The last header line needs no line feed; a line of one byte is a line.
  EXPECT_EQ(header_of("P4\n9 4", header), ScanStatus::complete);
  EXPECT_EQ(header.width * 10 + header.height, 94u);
  // The empty first line comes before the magic and is skipped, and "7" ends the input without a
  // line feed.
  EXPECT_EQ(header_of("\nP6\n2 1\n7", header), ScanStatus::complete);
  EXPECT_EQ(header.maxval, 7u);

  // "P6\n1 1\n\n" fails because the blank line, not being a comment, is taken as the maxval line
  // and has no digits.
  for (const char* bad : {"", "P4 1 1\n", "P4\n", "P4\n16\n", "P4\n-1 1\n", "P4\n4294967296 1\n",
                          "P6\n1 1\n", "P6\n1 1\n\n", "P6\n1 1\n0\n", "P6\n1 1\n65536\n"})
    EXPECT_EQ(header_of(bad, header), ScanStatus::not_in_format) << bad;
  EXPECT_EQ(header_of("P4\n4294967295 1\n", header), ScanStatus::complete);
  // (4294967295 + 7) / 8 rounds down to 536870912; the pixmap case, 6 times 4294967295, does not
  // fit in 32 bits.
  EXPECT_EQ(row_bytes(header), 536870912u);
  EXPECT_EQ(row_bytes({ImageFormat::pixmap, 4294967295u, 1, 65535}), 25769803770u);
}

// A stream that gives `data` and then fails.
struct FailingStream {
  std::string data;
  std::size_t offset = 0;
};
// Returning -1 with errno set makes the stream's error indicator come on, which Input reports as a
// failed read.
ssize_t read_then_fail(void* cookie, char* buffer, std::size_t size) {
  auto* stream = static_cast<FailingStream*>(cookie);
  std::size_t n = std::min(size, stream->data.size() - stream->offset);
  if (n == 0) {
    errno = EIO;
    return -1;
  }
  stream->data.copy(buffer, n, stream->offset);
  stream->offset += n;
  return static_cast<ssize_t>(n);
}

// A read error is no short raster, unless every row was read before it.
TEST(Scan, ReadErrorInTheRaster) {
  using namespace std::string_literals;
  // The s literals keep the zero bytes, which a plain C string would end at.
  for (std::string rest : {""s, "\x80\x00\x00"s}) {
    // Row 0 has ink in column 8, row 1 in column 0.
    FailingStream stream{"P4\n9 2\n\x00\x80"s + rest};
    std::FILE* in = fopencookie(&stream, "r", {read_then_fail, nullptr, nullptr, nullptr});
    ScanResult result = scan_image(in);
    std::fclose(in);
    if (rest.empty()) {
      EXPECT_EQ(result.status, ScanStatus::read_error);
      EXPECT_EQ(result.error_number, EIO);
    } else {
      // With both rows read before the failure, the status stays complete; the extra zero byte
      // after the raster is ignored.
      EXPECT_EQ(result.status, ScanStatus::complete);
      EXPECT_EQ(result.ink.xmin, 0u);
      EXPECT_EQ(result.ink.xmax, 8u);
    }
  }
}

// Widths and heights near 2^32 times 72 need 64 bits.
TEST(Box, LargestImage) {
  ImageHeader huge{ImageFormat::pixmap, 4294967295u, 4294967295u, 255};
  BoundingBox box = compute_box(huge, {true, 4294967294u, 4294967294u, 0, 0}, 1, true);
  // 4294967294 * 72 = 309237645168, for the left edge and, since the last row 4294967294 minus
  // ymax 0 gives the same count, for the bottom.
  EXPECT_EQ(box.whole[0], 309237645168u);
  EXPECT_EQ(box.whole[1], 309237645168u);
  // (4294967294 + 1) * 72 = 309237645240; the top edge is (4294967295 - 0) * 72, the same number,
  // which a double holds exactly.
  EXPECT_EQ(box.whole[2], 309237645240u);
  EXPECT_EQ(box.whole[3], 309237645240u);
  EXPECT_EQ(box.exact[3], 309237645240.0);
}

}  // namespace
