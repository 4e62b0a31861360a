// A line's bytes looked at and changed 16 at a time where the processor
// can: one pass over a line instead of a search for each byte that gives it
// its shape, and one over a key's bytes to lower and mark them.
#pragma once

#include <cstdint>
#include <iterator>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

inline constexpr unsigned kMarkedBytes = 64;

// Bit i of each mask is set when byte i is one of its characters.
struct LineMarks {
  std::uint64_t line_feed;
  std::uint64_t blank_or_quote;  // the bytes that may end alpha or change where it ends
};

// Marks the kMarkedBytes bytes from `bytes`, all of which must be readable.
inline LineMarks mark_line(const char* bytes) {
#ifdef __SSE2__
  auto load = [bytes](unsigned at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
  };
  const __m128i chunks[] = {load(0), load(16), load(32), load(48)};
  static_assert(std::size(chunks) * 16 == kMarkedBytes);
  auto mark = [&chunks](char wanted, char also) {
    __m128i pattern = _mm_set1_epi8(wanted), other = _mm_set1_epi8(also);
    auto matches = [&](unsigned i) {
      __m128i found = _mm_or_si128(_mm_cmpeq_epi8(chunks[i], pattern),
                                   _mm_cmpeq_epi8(chunks[i], other));
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(found)))
             << (16 * i);
    };
    return matches(0) | matches(1) | matches(2) | matches(3);
  };
#else
  auto mark = [bytes](char wanted, char also) {
    std::uint64_t mask = 0;
    for (unsigned i = 0; i < kMarkedBytes; ++i)
      mask |= static_cast<std::uint64_t>(bytes[i] == wanted || bytes[i] == also) << i;
    return mask;
  };
#endif
  return {mark('\n', '\n'), mark(' ', '"')};
}

// The bits below `n`, for n from 0 to 64.
constexpr std::uint64_t bits_below(unsigned n) {
  return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

inline constexpr unsigned kKeyBlockBytes = 32;

// Where '}' and '\\' lie in a key's block: bit i is set when byte i is one.
struct KeyBlockMarks {
  std::uint32_t right_brace;
  std::uint32_t backslash;
};

#ifdef __SSE2__
// A to Z in lower case, every other byte as it is.
inline __m128i lower_letters(__m128i bytes) {
  // Compared as signed numbers, bytes from 0x80 up lie below 'A'.
  __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('A' - 1)),
                                _mm_cmplt_epi8(bytes, _mm_set1_epi8('Z' + 1)));
  return _mm_add_epi8(bytes, _mm_and_si128(upper, _mm_set1_epi8('a' - 'A')));
}
#endif

constexpr char lower_letter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Writes the kKeyBlockBytes bytes from `from` to `to` as a braced key's
// bytes are sorted: A to Z in lower case, '_' as a blank, every other byte
// as it is; and marks them.
inline KeyBlockMarks lower_key_block(const char* from, char* to) {
  KeyBlockMarks marks{0, 0};
#ifdef __SSE2__
  for (unsigned at = 0; at < kKeyBlockBytes; at += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
    auto mark = [&bytes, at](char wanted) {
      return static_cast<std::uint32_t>(
                 _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(wanted))))
             << at;
    };
    marks.right_brace |= mark('}');
    marks.backslash |= mark('\\');
    bytes = lower_letters(bytes);
    __m128i underscore = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('_'));
    bytes = _mm_xor_si128(bytes, _mm_and_si128(underscore, _mm_set1_epi8('_' ^ ' ')));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), bytes);
  }
#else
  for (unsigned i = 0; i < kKeyBlockBytes; ++i) {
    char c = from[i];
    marks.right_brace |= static_cast<std::uint32_t>(c == '}') << i;
    marks.backslash |= static_cast<std::uint32_t>(c == '\\') << i;
    to[i] = c == '_' ? ' ' : lower_letter(c);
  }
#endif
  return marks;
}

// Writes the kKeyBlockBytes bytes from `from` to `to` as a custom key's
// bytes are sorted: A to Z in lower case, every other byte as it is.
inline void lower_custom_key_block(const char* from, char* to) {
#ifdef __SSE2__
  for (unsigned at = 0; at < kKeyBlockBytes; at += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), lower_letters(bytes));
  }
#else
  for (unsigned i = 0; i < kKeyBlockBytes; ++i)
    to[i] = lower_letter(from[i]);
#endif
}
