// Number conversions and character classes shared by the collection tools,
// with the C library's conventions (strtoull, strtod, isdigit, isspace in
// the POSIX locale) but without its locale machinery on the hot paths.
//
// Unsigned decimals are read by hand: the byte loop of parse_u64 and the
// word-at-a-time parse_digits beat std::from_chars on the short numbers of
// collections (bench/common/numbers_bench). Unsigned decimals are written
// with std::to_chars, which is as fast as a hand-written writer there.
// Nothing here allocates, except parse_real.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace velora {

// Character classes of the line grammars: decimal digits, and the blanks of
// the pattern language's \s (space, \t, \n, \v, \f, \r), which are also
// the blanks strtoul skips.
inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
inline bool is_space(char c) {
  return c == ' ' || static_cast<unsigned char>(c - '\t') < 5;
}

// Reads the leading decimal digits of `s` as strtoull reads them: the value,
// or UINT64_MAX with `overflow` set when it does not fit in 64 bits.
// REQUIRES: `s` begins with the digits to read (no blanks, no sign).
inline std::uint64_t parse_u64(std::string_view s, bool& overflow) {
  std::uint64_t v = 0;
  overflow = false;
  // Nineteen digits always fit in 64 bits: no overflow test for them.
  size_t i = 0;
  for (const size_t safe = s.size() < 19 ? s.size() : 19; i < safe; ++i) {
    const unsigned d = static_cast<unsigned char>(s[i] - '0');
    if (d > 9) return v;
    v = v * 10 + d;
  }
  for (; i < s.size(); ++i) {
    const unsigned d = static_cast<unsigned char>(s[i] - '0');
    if (d > 9) break;
    if (overflow) continue;  // the value stays saturated
    if (v > (UINT64_MAX - d) / 10) {
      overflow = true;
      v = UINT64_MAX;
    } else {
      v = v * 10 + d;
    }
  }
  return v;
}

inline std::uint64_t parse_u64(std::string_view s) {
  bool overflow;
  return parse_u64(s, overflow);
}

namespace detail {
// The 8 bytes that end at `end`, little-endian.
inline std::uint64_t word_before(const char* end) {
  std::uint64_t w;
  std::memcpy(&w, end - 8, 8);
  return w;
}
// Keeps the top `k` bytes of `w` (1 <= k <= 8) and sets the others to '0'.
inline std::uint64_t keep_top_bytes(std::uint64_t w, size_t k) {
  const std::uint64_t mask = ~std::uint64_t{0} << (8 * (8 - k));
  return (w & mask) | (0x3030303030303030ULL & ~mask);
}
// True if all 8 bytes of `w` are decimal digits.
inline bool word_all_digits(std::uint64_t w) {
  return ((w & 0xF0F0F0F0F0F0F0F0ULL) |
          (((w + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) >> 4)) ==
         0x3333333333333333ULL;
}
// The value of 8 digit bytes, the first in the lowest byte.
inline std::uint64_t word_value(std::uint64_t w) {
  w -= 0x3030303030303030ULL;
  w = (w * 10) + (w >> 8);
  return (((w & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
          (((w >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
         32;
}
}  // namespace detail

// True if `d` is not empty and holds decimal digits only. `lo` <= d.data()
// is the first byte that may be read: when the 8 bytes before the end of `d`
// lie at or after it, up to 8 digits are checked as one word.
inline bool all_digits(std::string_view d, const char* lo) {
  const size_t n = d.size();
  const char* end = d.data() + n;
  if (n >= 1 && n <= 8 && end - lo >= 8)
    return detail::word_all_digits(detail::keep_top_bytes(detail::word_before(end), n));
  if (n == 0) return false;
  for (const char c : d)
    if (static_cast<unsigned char>(c - '0') > 9) return false;
  return true;
}

// parse_u64 of `d`, which holds decimal digits only (a value beyond 64 bits
// saturates). `lo` as for all_digits: the last 8 digits are converted as one
// word when the 8 bytes before the end of `d` may be read.
inline std::uint64_t parse_digits(std::string_view d, const char* lo) {
  const size_t n = d.size();
  const char* end = d.data() + n;
  // Up to 19 digits can't overflow: no test per digit.
  if (n > 19 || end - lo < 8) return parse_u64(d);
  const size_t last = n < 8 ? n : 8;
  const std::uint64_t low =
      detail::word_value(detail::keep_top_bytes(detail::word_before(end), last));
  if (n <= 8) return low;
  std::uint64_t high = 0;
  for (size_t i = 0; i < n - 8; ++i)
    high = high * 10 + static_cast<unsigned>(d[i] - '0');
  return high * 100000000ULL + low;
}

// Reads a real number from the start of `s` as strtod reads it in the POSIX
// locale. Sets `range_error` when strtod reports ERANGE.
double parse_real(std::string_view s, bool& range_error);

}  // namespace velora
