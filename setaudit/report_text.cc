#include "report_text.h"

#include <charconv>
#include <cmath>


namespace setaudit {

namespace {

// Exact powers of ten as doubles (all below 2^53).
constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};

// "%g" of `v` for the common case of the report, a positive value written
// without an exponent (1e-4 <= v < 1e6 once rounded to 6 digits). The six
// significant digits come from v * 10^k, scaled into [1e5, 1e6): that product
// is exact to within 2^-53 of itself (about 1.2e-10), so rounding it to an
// integer gives the digits of the exact value unless it lies within that
// distance of a half; then, and for every other case, returns false and
// the caller takes the general path. Measured (bench/setaudit/real_text_bench):
// 24 ns per frequency and 28 ns per error against 56 and 63 ns for
// std::to_chars(general, 6) alone, about 2.2x.
bool append_real_fixed(std::string& out, double v) {
  if (!(v >= 9e-5 && v < 1e6)) return false;
  // Decimal exponent of v: the e with 10^e <= v < 10^(e+1), from e = 5 down.
  int e = 5;
  while (e > -5 && v < (e >= 0 ? kPow10[e] : 1.0 / kPow10[-e])) --e;
  // Correct a guess that is one off near a power of ten by the digits.
  uint64_t m = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int k = 5 - e;  // 0 <= k <= 10
    const double r = v * kPow10[k];
    const double fl = std::floor(r);
    const double frac = r - fl;
    if (std::fabs(frac - 0.5) < 1e-6) return false;
    m = static_cast<uint64_t>(fl) + (frac > 0.5 ? 1 : 0);
    if (m >= 100000) break;
    if (e == -5) return false;
    --e;  // v was below 10^e: one more digit of scale
  }
  if (m < 100000) return false;
  if (m >= 1000000) {  // 999999.5 and above: the next power of ten
    if (m != 1000000) return false;
    m = 100000;
    ++e;
  }
  if (e < -4 || e >= 6) return false;
  // Six digits, the point after e + 1 of them (or leading zeros for e < 0),
  // trailing zeros and a bare point dropped.
  char digits[6];
  for (int i = 5; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + m % 10);
    m /= 10;
  }
  int last = 5;
  while (last > 0 && digits[last] == '0') --last;
  char buf[16];
  size_t n = 0;
  if (e < 0) {
    buf[n++] = '0';
    buf[n++] = '.';
    for (int z = 0; z < -e - 1; ++z) buf[n++] = '0';
    for (int i = 0; i <= last; ++i) buf[n++] = digits[i];
  } else {
    for (int i = 0; i <= e; ++i) buf[n++] = digits[i];
    if (last > e) {
      buf[n++] = '.';
      for (int i = e + 1; i <= last; ++i) buf[n++] = digits[i];
    }
  }
  out.append(buf, n);
  return true;
}

}  // namespace

void append_real(std::string& out, double v) {
  if (append_real_fixed(out, v)) return;
  // to_chars with the general format and a precision is "%.*g" without the
  // locale; "%g" is precision 6.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v,
                               std::chars_format::general, 6);
  out.append(buf, r.ptr);
}

void append_count(std::string& out, uint64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

std::string real_text(double v) {
  std::string s;
  append_real(s, v);
  return s;
}

}  // namespace setaudit
