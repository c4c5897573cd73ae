// Number conversions shared by the collection tools, with the C library's
// conventions but without its locale machinery on the hot paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velora {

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

// Reads a real number from the start of `s` as strtod reads it in the POSIX
// locale. Sets `range_error` when strtod reports ERANGE.
double parse_real(std::string_view s, bool& range_error);

}  // namespace velora
