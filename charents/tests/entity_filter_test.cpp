#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "entity_filter.h"

namespace {

// The output after the macro definition.
std::string filter(Variant variant, const std::string& input, std::size_t read_size = kDefaultReadSize) {
  std::FILE* in = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), in);
  std::fflush(in);
  lseek(fileno(in), 0, SEEK_SET);
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  ConvertResult result = convert(variant, fileno(in), out, read_size);
  EXPECT_EQ(result.read_error, 0);
  EXPECT_EQ(result.write_error, 0);
  std::fclose(out);
  std::fclose(in);
  std::string all(buffer, size);
  std::free(buffer);
  EXPECT_EQ(all.rfind(std::string("\\def\\CNSpreproc{") + banner(variant).data() + "}", 0), 0u);
  return all.substr(all.find('}') + 1);
}

std::string entity_group(const std::string& name, const std::string& digits) {
  return "\x7f" "72\x7f" + name + "\x7f\x7f\"0" + digits.substr(0, 2) + "\x7f\"0" + digits.substr(2) + "\x7f";
}

constexpr Variant kAll[] = {Variant::plain, Variant::shift_jis, Variant::big5};

TEST(Entities, EveryCharacterSetInEveryBuild) {
  for (Variant v : kAll) {
    EXPECT_EQ(filter(v, "&C1-4a3b;"), "\x7f\x37\x32\x7f\x43\x4e\x53\x31\x7f\x7f\x22\x30\x34\x41\x7f\x22\x30\x33\x42\x7f");
    EXPECT_EQ(filter(v, "&U-00e9;"), "\x7f\x37\x32\x7f\x55\x54\x46\x38\x7f\x7f\x22\x30\x30\x30\x7f\x22\x30\x45\x39\x7f");
    EXPECT_EQ(filter(v, "a&C0-abcd;b"), "a" + entity_group("Bg5", "ABCD") + "b");
    for (char set = '2'; set <= '7'; ++set)
      EXPECT_EQ(filter(v, std::string("&C") + set + "-09fA;"), entity_group(std::string("CNS") + set, "09FA"));
    EXPECT_EQ(filter(v, "&CX-FFFF;&CY-0000;"), entity_group("VORX", "FFFF") + entity_group("VORY", "0000"));
  }
}

TEST(Entities, FailedAttemptsWriteWhatWasReadAndGoOn) {
  for (Variant v : kAll) {
    EXPECT_EQ(filter(v, "&&C1-0041;"), "&" + entity_group("CNS1", "0041"));
    EXPECT_EQ(filter(v, "&C&U-0041;"), "&C" + entity_group("UTF8", "0041"));
    for (const char* unchanged : {"&C8", "&c1-0041;", "&C1-12G4;", "&u-0041;", "&C1_0041;", "&C9-0041;", "&Cx-0041;",
                                  "&U-0041:", "&C1-00411;", "&C1-004;", "&U-\n0041;", "&", "&C", "&C1", "&C1-",
                                  "&C1-1", "&C1-12", "&C1-123", "&C1-1234", "&U-1234", "&&&"})
      EXPECT_EQ(filter(v, unchanged), unchanged);
  }
}

// A given-back byte, or an entity, split over two reads is handled alike.
TEST(Reads, ResultDoesNotDependOnTheReadSize) {
  std::string input = "ab&C1-4a3b;&&U-00e9;&C\xa4\x40\x88&\x9f&C1-123&C1-12345;x\xa4";
  for (Variant v : kAll) {
    std::string whole = filter(v, input);
    for (std::size_t size = 1; size <= 12; ++size)
      EXPECT_EQ(filter(v, input, size), whole) << "read size " << size;
  }
  EXPECT_EQ(filter(Variant::plain, std::string("a\0&\0b", 5), 2), std::string("a\0&\0b", 5));
}

// Runs of ordinary bytes are copied in bulk; the bytes after them are still seen.
TEST(Reads, SpecialBytesAtEveryOffsetOfARun) {
  for (std::size_t offset = 0; offset < 20; ++offset) {
    std::string run(offset, 'a');
    std::string tail = "\x80" + std::string(offset, 'b');
    EXPECT_EQ(filter(Variant::big5, run + "\xa4\x41" + tail), run + "\x7f\xa4\x7f" "65\x7f" + tail);
    EXPECT_EQ(filter(Variant::shift_jis, run + "&U-0041;" + tail), run + entity_group("UTF8", "0041") + tail);
    EXPECT_EQ(filter(Variant::plain, run + "&U-0041;" + tail), run + entity_group("UTF8", "0041") + tail);
  }
}

bool in_lead_range(Variant v, int b) {
  if (v == Variant::shift_jis)
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
  return v == Variant::big5 && b >= 0xA1 && b <= 0xFE;
}

TEST(TwoByte, LeadBytesOfEachBuild) {
  for (Variant v : kAll) {
    for (int b = 0; b < 256; ++b) {
      if (b == '&')
        continue;
      std::string lead(1, static_cast<char>(b));
      std::string expected = in_lead_range(v, b) ? "\x7f" + lead + "\x7f" "65\x7f" : lead + "A";
      EXPECT_EQ(filter(v, lead + "A"), expected) << "build " << int(v) << " byte " << b;
    }
  }
}

TEST(TwoByte, TrailingByteIsTakenWhateverItIs) {
  EXPECT_EQ(filter(Variant::shift_jis, "\x88\x9f"), "\x7f\x88\x7f" "159\x7f");
  EXPECT_EQ(filter(Variant::big5, std::string("\xa4\0\xa4\t\xa4\n\xa4\xff", 8)),
            "\x7f\xa4\x7f" "0\x7f\x7f\xa4\x7f" "9\x7f\x7f\xa4\x7f" "10\x7f\x7f\xa4\x7f" "255\x7f");
  EXPECT_EQ(filter(Variant::big5, "\xa4&C1-0041;"), "\x7f\xa4\x7f" "38\x7f" "C1-0041;");
  EXPECT_EQ(filter(Variant::big5, "\xa4\xa4\xa4"), "\x7f\xa4\x7f" "164\x7f\x7f\xa4\x7f");
  EXPECT_EQ(filter(Variant::shift_jis, "x\xe0"), "x\x7f\xe0\x7f");
}

TEST(TwoByte, LeadByteGivenBackByAnEntityAttempt) {
  EXPECT_EQ(filter(Variant::big5, "&C\xa4\x40"), "&C\x7f\xa4\x7f" "64\x7f");
  EXPECT_EQ(filter(Variant::shift_jis, "&U-00\x88\x40"), "&U-00\x7f\x88\x7f" "64\x7f");
  EXPECT_EQ(filter(Variant::plain, "&C\xa4\x40"), "&C\xa4\x40");
}

}  // namespace
