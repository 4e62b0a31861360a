#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "entity_filter.h"
#include "limited_output.h"

namespace {

// The output after the macro definition.
std::string filter(Variant variant, const std::string& input,
                   std::size_t read_size = kDefaultReadSize) {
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

// Literals split where a hexadecimal escape must end, not one piece a line.
// clang-format off
std::string entity_group(const std::string& name, const std::string& digits) {
  return "\x7f" "72\x7f" + name + "\x7f\x7f\"0" + digits.substr(0, 2) + "\x7f\"0" + digits.substr(2) + "\x7f";
}
// clang-format on

constexpr Variant kAll[] = {Variant::plain, Variant::shift_jis, Variant::big5};

TEST(Entities, EveryCharacterSetInEveryBuild) {
  for (Variant v : kAll) {
    EXPECT_EQ(filter(v, "&C1-4a3b;"),
              "\x7f\x37\x32\x7f\x43\x4e\x53\x31\x7f\x7f\x22\x30\x34\x41\x7f\x22\x30\x33\x42\x7f");
    EXPECT_EQ(filter(v, "&U-00e9;"),
              "\x7f\x37\x32\x7f\x55\x54\x46\x38\x7f\x7f\x22\x30\x30\x30\x7f\x22\x30\x45\x39\x7f");
    EXPECT_EQ(filter(v, "a&C0-abcd;b"), "a" + entity_group("Bg5", "ABCD") + "b");
    for (char set = '2'; set <= '7'; ++set)
      EXPECT_EQ(filter(v, std::string("&C") + set + "-09fA;"),
                entity_group(std::string("CNS") + set, "09FA"));
    EXPECT_EQ(filter(v, "&CX-FFFF;&CY-0000;"),
              entity_group("VORX", "FFFF") + entity_group("VORY", "0000"));
  }
}

TEST(Entities, FailedAttemptsWriteWhatWasReadAndGoOn) {
  for (Variant v : kAll) {
    EXPECT_EQ(filter(v, "&&C1-0041;"), "&" + entity_group("CNS1", "0041"));
    EXPECT_EQ(filter(v, "&C&U-0041;"), "&C" + entity_group("UTF8", "0041"));
    for (const char* unchanged :
         {"&C8",       "&c1-0041;", "&C1-12G4;",  "&u-0041;", "&C1_0041;",  "&C9-0041;",
          "&Cx-0041;", "&U-0041:",  "&C1-00411;", "&C1-004;", "&U-\n0041;", "&",
          "&C",        "&C1",       "&C1-",       "&C1-1",    "&C1-12",     "&C1-123",
          "&C1-1234",  "&U-1234",   "&&&"})
      EXPECT_EQ(filter(v, unchanged), unchanged);
  }
}

// Every byte at every place of "&C1-abcd;": only the bytes the place accepts
// make a group, and every other byte leaves the whole text as it is (line
// ends and '&' included).
TEST(Entities, EveryByteAtEveryPlace) {
  const std::string entity = "&C1-abcd;";
  auto accepted = [](std::size_t place, int b) {
    switch (place) {
      case 1:
        return b == 'C';
      case 2:
        return (b >= '0' && b <= '7') || b == 'X' || b == 'Y';
      case 3:
        return b == '-';
      case 8:
        return b == ';';
      default:
        return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f');
    }
  };
  for (std::size_t place = 1; place < entity.size(); ++place) {
    for (int b = 0; b < 256; ++b) {
      std::string input = entity;
      input[place] = static_cast<char>(b);
      std::string expected = input;
      if (accepted(place, b)) {
        std::string name = input[2] == '0'
                               ? "Bg5"
                               : std::string(input[2] <= '7' ? "CNS" : "VOR") + input[2];
        std::string digits = input.substr(4, 4);
        std::transform(digits.begin(), digits.end(), digits.begin(),
                       [](char c) { return std::toupper(c); });
        expected = entity_group(name, digits);
      }
      EXPECT_EQ(filter(Variant::plain, input), expected) << "place " << place << " byte " << b;
    }
  }
}

// A given-back byte, or an entity, split over two reads is handled alike.
TEST(Reads, ResultDoesNotDependOnTheReadSize) {
  std::string input =
      "ab&C1-4a3b;\xa4\xa4\xa4\x40\xe0\x81\x81\xa1\xa1\x9f&&U-00e9;&C\xa4\x40\x88&\x9f&C1-123&C1-"
      "12345;x\xa4";
  for (Variant v : kAll) {
    std::string whole = filter(v, input);
    // A read size of 0 reads a byte at a time.
    for (std::size_t size = 0; size <= 12; ++size)
      EXPECT_EQ(filter(v, input, size), whole) << "read size " << size;
  }
  EXPECT_EQ(filter(Variant::plain, std::string("a\0&\0b", 5), 2), std::string("a\0&\0b", 5));
  // Reads larger than the output buffer: runs that all but fill it, fill
  // it, overflow it or are larger than it, after a group.
  std::string text = "&U-0041;";
  for (std::size_t run : {kOutputBufferSize - 21, kOutputBufferSize - 20, kOutputBufferSize - 19,
                          kOutputBufferSize, kOutputBufferSize + 5})
    text += std::string(run, 'a') + "&U-0041;";
  for (Variant v : kAll)
    EXPECT_EQ(filter(v, text, 4 * kOutputBufferSize), filter(v, text, 4096));
}

// Long reads are converted 64 bytes at a time, reads of a byte or two one
// character at a time: both alike on text whose share of lead bytes goes
// from none to all, so that runs of lead bytes of every length and parity
// cross the blocks' edges, with '&' and entities among them.
TEST(Reads, BlocksConvertAsSingleCharacters) {
  std::mt19937 random(20261210);
  const std::string others[] = {"&", "&U-00e9;", "&C1-4a3b;", "\n", "&C"};
  for (Variant v : {Variant::shift_jis, Variant::big5}) {
    for (unsigned round = 0; round < 120; ++round) {
      const unsigned lead_share = round % 12;  // in twelfths
      std::string input;
      while (input.size() < 300 + round * 5) {
        const unsigned pick = random() % 120;
        if (pick < lead_share * 10)
          input += static_cast<char>(0x80 + random() % 128);
        else if (pick < lead_share * 10 + 2)
          input += others[random() % std::size(others)];
        else
          input += static_cast<char>(0x20 + random() % 96);
      }
      EXPECT_EQ(filter(v, input), filter(v, input, 1 + round % 2))
          << "build " << int(v) << " round " << round;
    }
  }
}

// Runs of ordinary bytes are copied in bulk; the bytes after them are still seen.
TEST(Reads, SpecialBytesAtEveryOffsetOfARun) {
  for (std::size_t offset = 0; offset < 20; ++offset) {
    std::string run(offset, 'a');
    std::string tail = "\x80" + std::string(offset, 'b');
    // clang-format off
    EXPECT_EQ(filter(Variant::big5, run + "\xa4\x41" + tail), run + "\x7f\xa4\x7f" "65\x7f" + tail);
    // clang-format on
    EXPECT_EQ(filter(Variant::shift_jis, run + "&U-0041;" + tail),
              run + entity_group("UTF8", "0041") + tail);
    EXPECT_EQ(filter(Variant::plain, run + "&U-0041;" + tail),
              run + entity_group("UTF8", "0041") + tail);
  }
}

// A read that a signal interrupts before any byte arrived is made again:
// the input neither ends nor fails there, and the end that comes after such
// reads is still the end (with nothing converted yet to reset errno).
TEST(Reads, InterruptedReadIsMadeAgain) {
  struct sigaction action {};
  action.sa_handler = [](int) {};  // without SA_RESTART, so that the read returns EINTR
  struct sigaction old_action {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &old_action), 0);
  for (std::string text : {"a&U-00e9;", ""}) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The writer takes no signal itself: each one interrupts the filter's
    // read, which waits on the empty pipe, before the text comes.
    std::thread writer([&ends, &text] {
      sigset_t all;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, nullptr);
      for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(getpid(), SIGALRM);
      }
      EXPECT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
      close(ends[1]);
    });
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    ConvertResult result = convert(Variant::plain, ends[0], out);
    writer.join();
    std::fclose(out);
    close(ends[0]);
    std::string all(buffer, size);
    std::free(buffer);
    EXPECT_EQ(result.read_error, 0);
    EXPECT_EQ(all.substr(all.find('}') + 1),
              text.empty() ? "" : "a" + entity_group("UTF8", "00E9"));
  }
  sigaction(SIGALRM, &old_action, nullptr);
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
      // clang-format off
      std::string expected = in_lead_range(v, b) ? "\x7f" + lead + "\x7f" "65\x7f" : lead + "A";
      // clang-format on
      EXPECT_EQ(filter(v, lead + "A"), expected) << "build " << int(v) << " byte " << b;
      EXPECT_EQ(is_lead_byte(v, static_cast<unsigned char>(b)), in_lead_range(v, b));
    }
  }
}

TEST(TwoByte, EverySecondByteInDecimal) {
  for (int b = 0; b < 256; ++b) {
    std::string second(1, static_cast<char>(b));
    std::string decimal = "\x7f" + std::to_string(b) + "\x7f";
    EXPECT_EQ(filter(Variant::big5, "\xa1" + second + "\xfe" + second + "x"),
              "\x7f\xa1" + decimal + "\x7f\xfe" + decimal + "x")
        << b;
    EXPECT_EQ(filter(Variant::shift_jis, "\x81" + second + "\xef" + second),
              "\x7f\x81" + decimal + "\x7f\xef" + decimal)
        << b;
  }
}

// Literals split where a hexadecimal escape must end, not one piece a line.
// clang-format off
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
// clang-format on

// Groups written where the output buffer is all but full: a pair of groups
// is 27 bytes, so the shifts put each group at every offset from the end.
TEST(Writes, GroupsAtEveryOffsetFromTheBufferEnd) {
  for (std::size_t shift = 0; shift < 27; ++shift) {
    std::string text(shift, 'a');
    std::string expected(shift, 'a');
    while (expected.size() < kOutputBufferSize + 100) {
      text += "&U-00e9;\xa4\xff";
      // clang-format off
      expected += entity_group("UTF8", "00E9") + "\x7f\xa4\x7f" "255\x7f";
      // clang-format on
    }
    EXPECT_EQ(filter(Variant::big5, text), expected) << "shift " << shift;
  }
}

// A write that fails anywhere in the output, in the middle of a group or of
// a long run, is reported, stops the reading, and leaves a start of the
// output; one byte more room than the output needs is no failure.
TEST(Writes, FailureAnywhereStopsTheConversion) {
  std::string text;
  for (int i = 0; text.size() < kOutputBufferSize * 6; ++i)
    text += std::string(i % 300, 'a') + "&U-00e9;\xa4\x40\n";
  std::FILE* in = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), in);
  std::fflush(in);
  lseek(fileno(in), 0, SEEK_SET);
  std::string whole = std::string("\\def\\CNSpreproc{") + banner(Variant::big5).data() + "}" +
                      filter(Variant::big5, text);
  const std::size_t kFull = kOutputBufferSize;
  for (std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{60}, kFull - 1, kFull,
                           kFull + 1, kFull * 2 + 3, whole.size() - 1, whole.size()}) {
    LimitedOutput output{{}, room};
    std::FILE* out = open_limited(output);
    lseek(fileno(in), 0, SEEK_SET);
    ConvertResult result = convert(Variant::big5, fileno(in), out, 4096);
    std::fclose(out);
    EXPECT_EQ(output.taken, whole.substr(0, room)) << room;
    EXPECT_EQ(result.read_error, 0);
    if (room == whole.size()) {
      EXPECT_EQ(result.write_error, 0);
    } else {
      EXPECT_NE(result.write_error, 0) << room;  // a cut write leaves no errno in this stream
      EXPECT_LT(lseek(fileno(in), 0, SEEK_CUR), static_cast<off_t>(room + kFull + 4096))
          << "read on after the failure";
    }
  }
  std::fclose(in);
}

}  // namespace
