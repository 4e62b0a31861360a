// inkframe: the bytes are an image file. Besides crashes, checks that the
// ink found lies inside the image and is that of a pixel-by-pixel scan of
// the complete rows, also when the raster comes in small pieces; that the
// outcome says whether every row was there; and that the box at a few
// resolutions is well formed and inside the page.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "raster_box.h"

namespace {

void check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "inkframe_fuzz: %s\n", what);
    std::abort();
  }
}

bool is_ink(const ImageHeader& h, const unsigned char* row, std::uint32_t x) {
  if (h.format == ImageFormat::bitmap)
    return (row[x / 8] >> (7 - x % 8)) & 1;
  for (unsigned sample = 0; sample < 3; ++sample) {
    unsigned value = h.maxval > 255 ? row[6 * x + 2 * sample] * 256u + row[6 * x + 2 * sample + 1]
                                    : row[3 * x + sample];
    if (value != h.maxval % (h.maxval > 255 ? 65536 : 256))
      return true;
  }
  return false;
}

// The extremes of the ink of the first `rows` rows of `raster`.
InkExtremes plain_scan(const ImageHeader& h, const unsigned char* raster, std::size_t row_length,
                       std::uint32_t rows) {
  InkExtremes ink;
  for (std::uint32_t y = 0; y < rows; ++y)
    for (std::uint32_t x = 0; x < h.width; ++x) {
      if (!is_ink(h, raster + y * row_length, x))
        continue;
      if (!ink.found)
        ink = {true, x, x, y, y};
      if (x < ink.xmin)
        ink.xmin = x;
      if (x > ink.xmax)
        ink.xmax = x;
      ink.ymax = y;
    }
  return ink;
}

void check_box(const ImageHeader& h, const InkExtremes& ink, std::uint64_t resolution) {
  for (bool tight : {true, false}) {
    BoundingBox box = compute_box(h, ink, resolution, tight);
    if (!ink.found) {
      for (int edge = 0; edge < 4; ++edge)
        check(box.whole[edge] == 0 && box.exact[edge] == 0, "a box without ink");
      continue;
    }
    // The page is W x H pixels; the loose box may pass it by one point.
    std::uint64_t grow = tight ? 0 : 1;
    std::uint64_t page_width = (std::uint64_t{h.width} * 72 + resolution - 1) / resolution;
    std::uint64_t page_height = (std::uint64_t{h.height} * 72 + resolution - 1) / resolution;
    check(box.whole[0] <= box.whole[2] && box.whole[1] <= box.whole[3], "box corners crossed");
    check(box.whole[2] <= page_width + grow && box.whole[3] <= page_height + grow,
          "box outside the page");
    check(box.exact[0] <= box.exact[2] && box.exact[1] <= box.exact[3] && box.exact[0] >= 0 &&
              box.exact[1] >= 0,
          "exact box corners crossed");
    for (int edge = 0; edge < 2; ++edge)
      check(static_cast<double>(box.whole[edge]) <= box.exact[edge],
            "whole box inside the exact box");
    for (int edge = 2; edge < 4; ++edge)
      check(static_cast<double>(box.whole[edge]) >= box.exact[edge],
            "whole box inside the exact box");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  std::vector<unsigned char> bytes(data, data + size);

  std::FILE* input = fmemopen(bytes.data(), size, "rb");
  if (input == nullptr)
    return 0;
  ScanResult result = scan_image(input);
  std::fclose(input);

  // The header once more, read alone.
  input = fmemopen(bytes.data(), size, "rb");
  if (input == nullptr)
    return 0;
  ImageHeader h;
  int error_number = 0;
  ScanStatus header_status = read_header(input, h, error_number);
  std::fclose(input);
  if (header_status != ScanStatus::complete) {
    check(result.status == header_status, "header outcome");
    return 0;
  }
  check(result.header.width == h.width && result.header.height == h.height &&
            result.header.maxval == h.maxval && result.header.format == h.format,
        "header read twice differs");
  std::uint64_t raster_start = result.raster_offset;
  check(raster_start <= size, "raster after the end");

  std::uint64_t row_length = row_bytes(h);
  std::uint64_t available = size - raster_start;
  std::uint64_t whole_rows = row_length == 0 ? 0 : available / row_length;
  std::uint32_t rows = whole_rows < h.height ? static_cast<std::uint32_t>(whole_rows) : h.height;
  check(result.status == (rows == h.height ? ScanStatus::complete : ScanStatus::cut_short),
        "outcome of the raster");

  const InkExtremes& ink = result.ink;
  InkExtremes want = plain_scan(h, bytes.data() + raster_start, row_length, rows);
  check(ink.found == want.found, "ink found or not");
  if (ink.found) {
    check(ink.xmin <= ink.xmax && ink.xmax < h.width && ink.ymin <= ink.ymax && ink.ymax < rows,
          "ink outside the image");
    check(ink.xmin == want.xmin && ink.xmax == want.xmax && ink.ymin == want.ymin &&
              ink.ymax == want.ymax,
          "ink differs from a pixel-by-pixel scan");
  }

  // The raster once more, in pieces of a size taken from the input, as the
  // reads of a long input split it.
  std::vector<unsigned char> raster(bytes.begin() + static_cast<std::ptrdiff_t>(raster_start),
                                    bytes.end());
  std::size_t piece = 1 + data[size - 1] % 23;
  RasterScanner scanner(h);
  for (std::size_t i = 0; i < raster.size(); i += piece)
    scanner.take(std::span(raster).subspan(i, std::min(piece, raster.size() - i)));
  const InkExtremes& pieces = scanner.ink();
  check(scanner.complete() == (rows == h.height), "pieces: rows complete");
  check(pieces.found == ink.found && pieces.xmin == ink.xmin && pieces.xmax == ink.xmax &&
            pieces.ymin == ink.ymin && pieces.ymax == ink.ymax,
        "pieces: ink differs");

  for (std::uint64_t resolution : {std::uint64_t{72}, std::uint64_t{1}, std::uint64_t{data[0]} + 1})
    check_box(h, ink, resolution);

  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* out = open_memstream(&text, &length);
  if (out != nullptr) {
    write_box(out, compute_box(h, ink, 300, true));
    std::fclose(out);
    check(length > 0 && text[length - 1] == '\n', "box lines");
  }
  std::free(text);
  return 0;
}
