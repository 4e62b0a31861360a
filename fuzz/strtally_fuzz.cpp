// strtally's listing on arbitrary pool bytes. Besides crashes it checks that
// every listing starts with the 256 single-character lines, that a finished
// one ends with its total line, and that a listing into an output that fails
// part of the way is the start of the whole listing and reports the failure.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pool_listing.h"

namespace {

struct Run {
  ListingResult result;
  std::string text;
};

// An empty pool is given as no stream, which the listing reads as empty
// (a memory stream cannot have size 0).
std::FILE* open_pool(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return nullptr;
  return fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
}

Run list_whole(const std::uint8_t* data, std::size_t size) {
  std::FILE* pool = open_pool(data, size);
  char* buffer = nullptr;
  std::size_t length = 0;
  std::FILE* out = open_memstream(&buffer, &length);
  Run run{write_listing(pool, out), {}};
  std::fclose(out);
  if (pool != nullptr)
    std::fclose(pool);
  run.text.assign(buffer, length);
  std::free(buffer);
  return run;
}

void require(bool condition) {
  if (!condition)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string single = [] {
    Run run = list_whole(nullptr, 0);
    return run.text;
  }();

  Run whole = list_whole(data, size);
  require(whole.result.write_error == 0);
  require(whole.text.compare(0, single.size(), single) == 0);
  if (whole.result.error == PoolError::none) {
    std::string total = "(" + std::to_string(whole.result.char_total) + " characters in all.)\n";
    require(whole.text.ends_with(total));
  }

  // The same listing into an unbuffered output with room for half of it.
  std::size_t room = whole.text.size() / 2;
  std::string output(room, '\0');
  std::FILE* pool = open_pool(data, size);
  std::FILE* out = fmemopen(output.data(), room, "wb");
  std::setvbuf(out, nullptr, _IONBF, 0);
  ListingResult cut = write_listing(pool, out);
  // A failure in the total line itself is left on the stream for the
  // program's final check.
  require(cut.write_error != 0 || std::ferror(out));
  require(cut.error == PoolError::none || cut.error == whole.result.error);
  std::fclose(out);
  if (pool != nullptr)
    std::fclose(pool);
  // The stream ends what it holds with a NUL byte, in the last place.
  require(std::string_view(output).substr(0, room - 1) ==
          std::string_view(whole.text).substr(0, room - 1));
  return 0;
}
