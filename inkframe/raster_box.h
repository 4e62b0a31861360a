// The ink box of a raw bitmap (P4) or raw pixmap (P6) image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

enum class ImageFormat { bitmap, pixmap };

struct ImageHeader {
  ImageFormat format = ImageFormat::bitmap;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t maxval = 0;  // pixmaps only, 1 to 65535
};

// Bytes of one raster row: ceil(W / 8) for a bitmap, 3W for a pixmap with
// one-byte samples, 6W for one with two-byte samples (maxval above 255).
std::uint64_t row_bytes(const ImageHeader& header);

inline constexpr std::size_t no_difference = static_cast<std::size_t>(-1);

// The bytes of a row that hold no ink: two bytes repeated, the first one
// at the first byte given (0 for a bitmap, maxval's one or two bytes for a
// pixmap).
class Background {
 public:
  Background(unsigned char even, unsigned char odd);
  // Offsets of the first and the last byte of `bytes` that differ from the
  // background, or `no_difference`. Blocks are compared by the library,
  // words within the block that differs: no pixel-by-pixel loop over a row.
  std::size_t first_difference(std::span<const unsigned char> bytes) const;
  std::size_t last_difference(std::span<const unsigned char> bytes) const;

 private:
  static constexpr std::size_t kBlock = 256;
  std::uint64_t word_;  // eight background bytes as they lie in memory
  std::array<unsigned char, kBlock> block_;
};

struct InkExtremes {
  bool found = false;  // the other fields are meaningful only with ink
  std::uint32_t xmin = 0;
  std::uint32_t xmax = 0;
  std::uint32_t ymin = 0;  // rows counted from 0 at the top
  std::uint32_t ymax = 0;
};

// Follows the ink through the raster of one image, given in pieces of any
// size: a row may be far longer than any buffer, so it is never held whole.
// A bitmap pixel is ink when its bit is 1 (the most significant bit of a
// byte comes first; padding bits after the last column never count); a
// pixmap pixel is ink when any of its samples differs from maxval.
class RasterScanner {
 public:
  explicit RasterScanner(const ImageHeader& header);
  // Takes the next bytes of the raster; bytes after the last row are
  // ignored. The last byte of a bitmap row loses its padding bits in place.
  void take(std::span<unsigned char> bytes);
  // Every row seen (rows of no bytes never are).
  bool complete() const { return rows_done_ == height_; }
  // The ink of the complete rows.
  const InkExtremes& ink() const { return ink_; }

 private:
  void take_piece(std::span<unsigned char> piece);
  void end_row();
  std::uint32_t pixel_of(std::uint64_t offset, unsigned char byte, bool leftmost) const;

  ImageFormat format_;
  std::uint32_t height_;
  std::uint64_t row_length_;
  std::uint32_t bytes_per_pixel_;
  unsigned char padding_mask_;  // the bits of a bitmap row's last byte that are pixels
  // The background as seen from an even and from an odd offset of a row.
  Background even_background_;
  Background odd_background_;

  static constexpr std::uint64_t kNone = static_cast<std::uint64_t>(-1);
  std::uint32_t rows_done_ = 0;
  std::uint64_t offset_ = 0;  // in the current row
  // Offsets of the first and last byte of the current row that differ from
  // the background, so far.
  std::uint64_t first_ = kNone;
  std::uint64_t last_ = kNone;
  unsigned char first_byte_ = 0;  // the bytes at those offsets
  unsigned char last_byte_ = 0;
  InkExtremes ink_;
};

enum class ScanStatus {
  complete,       // every row read
  cut_short,      // the raster ended early: the ink is that of the rows read
  not_in_format,  // no magic line, or a size or maxval line that does not hold one
  no_memory,      // no read buffer
  read_error,     // reading failed; `error_number` says why
};

struct ScanResult {
  ScanStatus status = ScanStatus::complete;
  ImageHeader header;
  InkExtremes ink;
  int error_number = 0;
  std::uint64_t raster_offset = 0;  // where the raster starts in the input, once the header is read
};

// Reads the header: lines up to one that is exactly "P4\n" or "P6\n" are
// skipped; then, skipping comment lines (first character '#'), the line of
// width and height and, for a pixmap, the maxval line.
// It reads ahead through a small buffer of its own: where `input` stands
// afterwards is not said.
ScanStatus read_header(std::FILE* input, ImageHeader& header, int& error_number);

// Reads the header and every raster row of `stream`, finds the extremes of
// the ink and, after a complete or short raster, reads the input to its end.
// Reads through one buffer of a fixed size, whatever the image's size, in
// reads of that size: the stream's own buffering had better be off.
ScanResult scan_image(std::FILE* stream);

// Edges in points, in the order left, bottom, right, top.
struct BoundingBox {
  std::uint64_t whole[4] = {0, 0, 0, 0};
  double exact[4] = {0, 0, 0, 0};
};

// The box of the ink at `resolution` dots per inch (above 0): tight, or
// loose (grown by one point and by 0.000001, never below 0). All zeros when
// there is no ink.
BoundingBox compute_box(const ImageHeader& header, const InkExtremes& ink, std::uint64_t resolution,
                        bool tight);

// The two comment lines "%%BoundingBox" and "%%HiResBoundingBox".
void write_box(std::FILE* out, const BoundingBox& box);
