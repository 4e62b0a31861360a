#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "failing_input.h"
#include "pool_listing.h"

namespace {

struct Listing {
  ListingResult result;
  std::string lines;   // the output after the 256 single-character lines
  std::string single;  // those 256 lines
};

// With `then_fail`, reading fails after the pool's bytes.
Listing list(std::string_view pool, bool then_fail = false) {
  std::string input(pool);
  std::string_view rest = input;
  std::FILE* in = then_fail       ? open_failing_after(rest)
                  : input.empty() ? std::fopen("/dev/null", "rb")
                                  : fmemopen(input.data(), input.size(), "rb");
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  Listing listing{write_listing(in, out), {}, {}};
  std::fclose(out);
  std::fclose(in);
  std::string all(buffer, size);
  std::free(buffer);
  std::size_t split = 0;
  for (int line = 0; line < 256; ++line)
    split = all.find('\n', split) + 1;
  listing.single = all.substr(0, split);
  listing.lines = all.substr(split);
  return listing;
}

std::string line_of(const std::string& single, int k) {
  std::string prefix = std::to_string(k) + ": \"";
  std::size_t at = single.find("\n" + prefix);
  at = k == 0 ? 0 : at + 1;
  return single.substr(at, single.find('\n', at) - at);
}

TEST(SingleCharacters, PrintableFormsAndTotal) {
  Listing l = list("*\n");
  EXPECT_EQ(line_of(l.single, 0), "0: \"^^@\"");
  EXPECT_EQ(line_of(l.single, 31), "31: \"^^_\"");
  EXPECT_EQ(line_of(l.single, 32), "32: \" \"");
  EXPECT_EQ(line_of(l.single, 34), "34: \"\"\"\"");
  EXPECT_EQ(line_of(l.single, 65), "65: \"A\"");
  EXPECT_EQ(line_of(l.single, 126), "126: \"~\"");
  EXPECT_EQ(line_of(l.single, 127), "127: \"^^?\"");
  EXPECT_EQ(line_of(l.single, 128), "128: \"^^80\"");
  EXPECT_EQ(line_of(l.single, 171), "171: \"^^ab\"");
  EXPECT_EQ(line_of(l.single, 255), "255: \"^^ff\"");
  EXPECT_EQ(l.result.error, PoolError::none);
  EXPECT_EQ(l.result.char_total, 706);
  EXPECT_EQ(l.lines, "(706 characters in all.)\n");
}

// The form of every byte, worked out here from its class rather than from
// the listing's own table.
TEST(SingleCharacters, EveryByte) {
  const std::string hex = "0123456789abcdef";
  std::string expected;
  for (int k = 0; k < 256; ++k) {
    std::string shown;
    if (k < 32)
      shown = "^^" + std::string(1, static_cast<char>(k + 64));
    else if (k == 34)
      shown = "\"\"";
    else if (k < 127)
      shown = std::string(1, static_cast<char>(k));
    else if (k == 127)
      shown = "^^?";
    else
      shown = "^^" + hex.substr(k / 16, 1) + hex.substr(k % 16, 1);
    expected += std::to_string(k) + ": \"" + shown + "\"\n";
  }
  EXPECT_EQ(list("*").single, expected);
}

TEST(PoolStrings, CountsDeclaredLengthsAndDoublesQuotes) {
  Listing l = list("05a\"b\"c\n00\n03\x01\xff\x7f\n*12345\n");
  EXPECT_EQ(l.result.error, PoolError::none);
  EXPECT_EQ(l.lines,
            "256: \"a\"\"b\"\"c\"\n"
            "257: \"\"\n"
            "258: \"\x01\xff\x7f\"\n"
            "(714 characters in all.)\n");
}

TEST(PoolStrings, EveryLineEndForm) {
  const char* expected = "256: \"ab\"\n257: \"c\"\n(709 characters in all.)\n";
  EXPECT_EQ(list("02ab\n01c\n*1\n").lines, expected);
  EXPECT_EQ(list("02ab\r\n01c\r\n*1\r\n").lines, expected);
  EXPECT_EQ(list("02ab\r01c\r*1\r").lines, expected);
  EXPECT_EQ(list("02ab\r\n01c\r*1").lines, expected);
}

// Every length from 00 to 99, each line one character longer than it says,
// and the bytes on either side of the digits in either place.
TEST(PoolStrings, EveryLengthDigit) {
  std::string pool;
  std::string expected;
  std::int64_t total = 706;
  for (int length = 0; length < 100; ++length) {
    std::string text(static_cast<std::size_t>(length), static_cast<char>('a' + length % 26));
    pool += (length < 10 ? "0" : "") + std::to_string(length) + text + "+\n";
    expected += std::to_string(256 + length) + ": \"" + text + "\"\n";
    total += length;
  }
  pool += "*\n";
  expected += "(" + std::to_string(total) + " characters in all.)\n";
  Listing l = list(pool);
  EXPECT_EQ(l.result.error, PoolError::none);
  EXPECT_EQ(l.lines, expected);

  for (const char* line : {"/5x\n*\n", ":5x\n*\n", "5/x\n*\n", "5:x\n*\n"})
    EXPECT_EQ(list(line).result.error, PoolError::no_digits) << line;
}

TEST(PoolStrings, TextAfterTheDeclaredLengthIsSkipped) {
  EXPECT_EQ(list("02abc\n*\n").lines, "256: \"ab\"\n(708 characters in all.)\n");
}

// A line end inside a string, after it, and after the check sum's '*', in
// each of its forms.
TEST(PoolStrings, EveryLineEndAtEveryPlace) {
  for (std::string end : {"\n", "\r\n", "\r"}) {
    Listing short_line = list("04ab" + end + "*" + end);
    EXPECT_EQ(short_line.result.error, PoolError::line_too_short) << end.size();
    EXPECT_EQ(short_line.lines, "256: \"ab\"\n");

    EXPECT_EQ(list("01a" + end + "02bcd" + end + "*1" + end).lines,
              "256: \"a\"\n257: \"bc\"\n(709 characters in all.)\n");
    EXPECT_EQ(list("01a" + end + end + "*" + end).result.error, PoolError::no_digits);
    EXPECT_EQ(list("*1" + end + end).result.error, PoolError::junk_after_checksum);
  }
  // The byte after a lone '*' is its second byte, whichever line end it is.
  EXPECT_EQ(list("*\rrest\r").result.error, PoolError::none);
  EXPECT_EQ(list("*\rrest\rx").result.error, PoolError::junk_after_checksum);
  EXPECT_EQ(list("*\r\nrest\n").result.error, PoolError::junk_after_checksum);
}

TEST(Checksum, LoneStarTakesTheNextLineAsItsRest) {
  // The line end after a lone '*' is read as its second byte, so the next
  // line counts as the rest of the check sum line.
  EXPECT_EQ(list("*\nanything\n").result.error, PoolError::none);
  EXPECT_EQ(list("*\r\n\n").result.error, PoolError::junk_after_checksum);
  EXPECT_EQ(list("*\nanything\nmore").result.error, PoolError::junk_after_checksum);
  EXPECT_EQ(list("*").result.error, PoolError::none);
}

TEST(Errors, WhatStaysWritten) {
  Listing empty = list("");
  EXPECT_EQ(empty.result.error, PoolError::empty_file);
  EXPECT_EQ(empty.lines, "");

  Listing no_sum = list("01a\n");
  EXPECT_EQ(no_sum.result.error, PoolError::no_checksum);
  EXPECT_EQ(no_sum.lines, "256: \"a\"\n");

  EXPECT_EQ(list("01a\n\n*\n").result.error, PoolError::no_digits);
  EXPECT_EQ(list("01a\n\n*\n").lines, "256: \"a\"\n");
  EXPECT_EQ(list("1").result.error, PoolError::no_digits);
  EXPECT_EQ(list("x1a\n").result.error, PoolError::no_digits);

  Listing short_line = list("05ab\n*\n");
  EXPECT_EQ(short_line.result.error, PoolError::line_too_short);
  EXPECT_EQ(short_line.lines, "256: \"ab\"\n");
  EXPECT_EQ(list("03a").result.error, PoolError::line_too_short);

  EXPECT_EQ(list("*1\n\n").result.error, PoolError::junk_after_checksum);
}

// A line read whole before a failed read keeps its fault; a line the
// failure cut short, or the end of the file it seemed to be, is the failure.
TEST(Errors, AFailedRead) {
  auto error_after = [](std::string_view pool) { return list(pool, true).result.error; };
  for (std::string_view cut : {"", "*\n", "*12", "01a\n", "05ab", "1", "x1a", "*1\nx"})
    EXPECT_EQ(error_after(cut), PoolError::read_failed) << cut;
  EXPECT_EQ(list("", true).result.read_error, EIO);
  EXPECT_EQ(list("01a\n05ab", true).lines, "256: \"a\"\n257: \"ab\"\n");

  EXPECT_EQ(error_after("01a\n\n"), PoolError::no_digits);
  EXPECT_EQ(error_after("01a\n1\r"), PoolError::no_digits);
  EXPECT_EQ(error_after("x1a\n"), PoolError::no_digits);
  EXPECT_EQ(error_after("05ab\r"), PoolError::line_too_short);
  EXPECT_EQ(error_after("*1\n\n"), PoolError::junk_after_checksum);
}

// A stream that fails its reads without giving a reason.
ssize_t fail_without_reason(void*, char*, std::size_t) { return -1; }

TEST(Errors, AFailedReadWithoutAReasonIsAnInputOutputError) {
  std::FILE* in = fopencookie(nullptr, "r", {fail_without_reason, nullptr, nullptr, nullptr});
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  errno = 0;
  ListingResult result = write_listing(in, out);
  EXPECT_EQ(result.error, PoolError::read_failed);
  EXPECT_EQ(result.read_error, EIO);
  std::fclose(out);
  std::fclose(in);
  std::free(buffer);
}

// A stream that failed before the listing's own writes, in its own
// buffering of the 256 lines or earlier still: its error stops the listing,
// without the total line, though the listing's writes were taken; with no
// reason left, it is an input/output error.
TEST(Streaming, AFailedWriteBeforeTheListingsOwnIsAWriteError) {
  for (bool failed_before : {false, true}) {
    SCOPED_TRACE(failed_before);
    char output[4000];
    char stream_buffer[512];
    std::FILE* out = fmemopen(output, failed_before ? sizeof output : 1000, "w");
    std::setvbuf(out, stream_buffer, _IOFBF, sizeof stream_buffer);
    if (failed_before)
      std::fgetc(out);  // reading a stream opened for writing fails
    std::string pool = "01a\n*\n";
    std::FILE* in = fmemopen(pool.data(), pool.size(), "rb");
    errno = 0;
    ListingResult result = write_listing(in, out);
    EXPECT_EQ(result.error, PoolError::none);
    EXPECT_NE(result.write_error, 0);
    if (failed_before) {
      EXPECT_EQ(result.write_error, EIO);
    }
    std::fclose(out);
    std::fclose(in);
  }
}

// A line-buffered stream, as a terminal's is, takes each write whole and
// fails in passing its line on: the count written is whole, and only the
// stream's error tells, with the reason the failed write left.
TEST(Streaming, AFailedLineOfALineBufferedStreamKeepsItsReason) {
  std::FILE* out = std::fopen("/dev/full", "w");
  std::setvbuf(out, nullptr, _IOLBF, 1 << 17);
  std::string pool = "01a\n*\n";
  std::FILE* in = fmemopen(pool.data(), pool.size(), "rb");
  ListingResult result = write_listing(in, out);
  EXPECT_EQ(result.error, PoolError::none);
  EXPECT_EQ(result.write_error, ENOSPC);
  std::fclose(out);
  std::fclose(in);
}

TEST(Streaming, LongPoolPastTheReadBuffer) {
  std::string pool;
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    pool += "03x\"y\r\n";
    expected += std::to_string(256 + i) + ": \"x\"\"y\"\n";
  }
  pool += "*";
  expected += "(60706 characters in all.)\n";
  Listing l = list(pool);
  EXPECT_EQ(l.result.error, PoolError::none);
  EXPECT_EQ(l.lines, expected);
}

TEST(Streaming, AFailedWriteStopsTheReading) {
  // A pool far longer than what the output takes, without its check sum.
  std::string pool;
  for (int i = 0; i < 200000; ++i)
    pool += "05abcde\n";
  std::FILE* in = fmemopen(pool.data(), pool.size(), "rb");
  char output[4096];
  std::FILE* out = fmemopen(output, sizeof output, "wb");
  ListingResult result = write_listing(in, out);
  EXPECT_EQ(result.error, PoolError::none);
  EXPECT_NE(result.write_error, 0);
  EXPECT_LT(std::ftell(in), static_cast<long>(pool.size() / 4));
  std::fclose(out);
  std::fclose(in);
}

// The listing after the 256 lines as plainly as it can be worked out, a
// byte at a time, for pools too many to write out by hand.
std::pair<std::string, PoolError> plain_listing(std::string_view pool) {
  if (pool.empty())
    return {"", PoolError::empty_file};
  std::string out;
  std::size_t at = 0;
  std::int64_t total = 706;
  auto next = [&] { return at < pool.size() ? pool[at++] : '\0'; };
  for (int number = 256;; ++number) {
    if (at == pool.size())
      return {out, PoolError::no_checksum};
    char first = next(), second = next();
    if (first != '*') {
      if (!std::isdigit(static_cast<unsigned char>(first)) ||
          !std::isdigit(static_cast<unsigned char>(second)))
        return {out, PoolError::no_digits};
      int length = 10 * (first - '0') + (second - '0');
      total += length;
      out += std::to_string(number) + ": \"";
      for (int i = 0; i < length; ++i) {
        if (at == pool.size() || pool[at] == '\n' || pool[at] == '\r')
          return {out + "\"\n", PoolError::line_too_short};
        out += pool[at] == '"' ? "\"\"" : std::string(1, pool[at]);
        ++at;
      }
      out += "\"\n";
    }
    while (at < pool.size() && pool[at] != '\n' && pool[at] != '\r')
      ++at;
    at += pool.substr(at, 2) == "\r\n" ? 2 : at < pool.size() ? 1 : 0;
    if (first == '*') {
      if (at < pool.size())
        return {out, PoolError::junk_after_checksum};
      return {out + "(" + std::to_string(total) + " characters in all.)\n", PoolError::none};
    }
  }
}

void expect_plain_listing(const std::string& pool) {
  Listing l = list(pool);
  auto [lines, error] = plain_listing(pool);
  EXPECT_EQ(l.result.error, error);
  ASSERT_EQ(l.lines, lines) << pool.substr(0, 300);
}

// Pools long enough for the lines to be read in bulk, with a quote at every
// place of strings of every length, and quotes side by side.
TEST(Bulk, QuotesAtEveryPlace) {
  std::string pool;
  for (int length = 1; length < 100; ++length) {
    std::string text(static_cast<std::size_t>(length), 'q');
    for (int place = 0; place < length; ++place) {
      std::string quoted = text;
      quoted[static_cast<std::size_t>(place)] = '"';
      pool += (length < 10 ? "0" : "") + std::to_string(length) + quoted +
              (place % 3 ? "\n" : "\r\n");
    }
    pool += (length < 10 ? "0" : "") + std::to_string(length) + std::string(text.size(), '"') +
            "\r";
  }
  expect_plain_listing(pool + "*\n");
}

// A line end or the pool's end at every place of a string, before and
// after lines read in bulk; text after a string, a quote first among it;
// misread digits; random pools of every kind.
TEST(Bulk, EndsAndOddLinesAnywhere) {
  std::string before, after;
  for (int i = 0; i < 40; ++i) {
    before += "10abcdefghij\n";
    after += "33" + std::string(33, 'z') + "\n";
  }
  for (int length : {1, 2, 16, 17, 31, 32, 33, 48, 64, 65, 98, 99}) {
    for (int place = 0; place <= length; ++place) {
      std::string text(static_cast<std::size_t>(place), 'x');
      if (place > 1)
        text[1] = '"';
      std::string line = (length < 10 ? "0" : "") + std::to_string(length) + text;
      for (const char* end : {"\n", "\r", "extra\n", "\"quote after\n"})
        expect_plain_listing(before + line + end + after + "*");
      expect_plain_listing(before + line);
    }
  }
  // The bytes either side of the digits, each with the string that a
  // misread length would take.
  for (std::string odd : {"0:" + std::string(10, 'd'), ":0" + std::string(100, 'd'),
                          std::string("0/"), "/9" + std::string(89, 'd')})
    expect_plain_listing(before + odd + "\n" + after + "*");
  std::mt19937 random(12);
  const std::string bytes = "0123456789\"\"\n\r*ab\xff";
  for (int round = 0; round < 300; ++round) {
    std::string pool;
    for (std::size_t size = random() % 3000; pool.size() < size;)
      pool += random() % 8
                  ? std::to_string(10 + random() % 90) + std::string(random() % 110, 'k') + "\n"
                  : std::string(1, bytes[random() % bytes.size()]);
    for (std::size_t i = 0; i < pool.size(); i += 1 + random() % 40)
      pool[i] = bytes[random() % bytes.size()];
    expect_plain_listing(round % 2 ? pool : pool + "\n*\n");
  }
}

}  // namespace
