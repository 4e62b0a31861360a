// procdump's dumper on arbitrary file contents, read from memory and dumped
// into memory. Besides crashes, it checks what the word count and the dump
// must show for the bytes given, and compares the dump with printf's.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ctp_dump.h"

namespace {

void check(bool condition) {
  if (!condition)
    __builtin_trap();
}

// The dump as printf writes it, one word at a time from the bytes: the
// dumper's own number formatting must give the same text, up to the line
// where it stopped.
std::string dump_slowly(std::string_view bytes) {
  std::string text;
  char line[128];
  std::size_t at = 0;
  auto next = [&](std::int32_t& word) {
    if (at + 4 > bytes.size() || static_cast<unsigned char>(bytes[at]) > 127)
      return false;
    word = 0;
    for (int i = 0; i < 4; ++i)
      word = word << 8 | static_cast<unsigned char>(bytes[at++]);
    return true;
  };
  auto add = [&](const char* format, auto... values) {
    std::snprintf(line, sizeof line, format, values...);
    text += line;
  };
  std::int32_t length = 0, fields[6];
  if (!next(length))
    return text;
  add("ctp_length     : %3x(%3d)\n", length, length);
  add("real_ctp_length: %3x(%3d)\n", length - 7, length - 7);
  const char* labels[] = {"ctp_input      ", "ctp_output     ", "ctp_no_tables  ",
                          "ctp_room_tables", "ctp_no_states  ", "ctp_room_states"};
  for (int i = 0; i < 6; ++i) {
    if (!next(fields[i]))
      return text;
    add("%s: %3x(%3d)\n", labels[i], fields[i], fields[i]);
  }
  text += "\n";
  if (fields[2] > kMaxTables || fields[4] > kMaxStates)
    return text;
  for (int pass = 0; pass < 2; ++pass) {
    const bool tables = pass == 0;
    const int count = fields[tables ? 2 : 4];
    const char* kind = tables ? "Table" : "State";
    if (count == 0)
      continue;
    std::int32_t lengths[100];
    for (int i = 0; i < count; ++i) {
      if (!next(lengths[i]))
        return text;
      add("%s %2x(%2d): %3x(%3d)%sentries\n", kind, i, i, lengths[i], lengths[i],
          tables ? "" : " ");
    }
    text += "\n";
    for (int i = 0; i < count; ++i) {
      for (std::int32_t e = 0, w; e < lengths[i]; ++e) {
        if (!next(w))
          return text;
        add("%s %2x(%2d), entry %3x(%3d): ", kind, i, i, e, e);
        if (tables) {
          add("%2x(%3d)\n", w, w);
          continue;
        }
        int argument = w & 0xFFFFFF;
        add("%s %2x(%3d", std::string(opcode_name(static_cast<unsigned>(w) >> 24)).c_str(),
            argument, argument);
        if (argument >= 0x20 && argument <= 0x7E)
          add(",`%c'", argument);
        text += ")\n";
      }
    }
    if (tables)
      text += "\n";
  }
  add("\nfile length should be: %3x(%3d)\n", length, length);
  const long words = static_cast<long>(at / 4);
  add("number words read    : %3lx(%3ld)\n", words, words);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty memory stream still needs a buffer to point at.
  static char empty[1];
  void* bytes = size == 0 ? static_cast<void*>(empty) : const_cast<std::uint8_t*>(data);
  std::FILE* in = fmemopen(bytes, size, "rb");
  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* out = open_memstream(&text, &length);
  if (in == nullptr || out == nullptr)
    std::abort();

  DumpResult result = dump_ctp(in, out);
  std::fclose(in);
  std::fclose(out);
  std::string_view dump(text, length);

  // Every word counted was started; all but a failed last one were whole.
  std::uint64_t words = static_cast<std::uint64_t>(result.words_read);
  switch (result.error) {
    case DumpError::none:
      check(words >= 7 && words * 4 <= size);
      check(dump.find("\nnumber words read    : ") != std::string_view::npos);
      break;
    case DumpError::unexpected_end:
      check(words >= 1 && (words - 1) * 4 <= size && size < words * 4);
      break;
    case DumpError::first_octet_too_big:
      check(words >= 1 && (words - 1) * 4 < size && data[(words - 1) * 4] > 127);
      break;
    case DumpError::too_many_tables:
    case DumpError::too_many_states:
      check(words == 7);
      break;
    case DumpError::read_failed:
    case DumpError::write_failed:
      check(false);  // memory streams do not fail
      break;
  }
  check(dump.empty() || dump.back() == '\n');
  check(dump == dump_slowly(std::string_view(reinterpret_cast<const char*>(data), size)));
  std::free(text);
  return 0;
}
