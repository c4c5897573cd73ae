/*
 * Reads command-line digits into exact integers, without floating point. parse_whole and
 * read_decimal both accumulate through add_digit; after an overflow the value stops growing but
 * the scan goes on, so the form is still checked to its end. scale_fraction multiplies before it
 * divides, so only the final quotient is rounded.
 */
#include "number_args.h"

namespace numarg {

namespace {

// value * 10 + digit, or `overflow` set once that needs more than 64 bits
// (value is then left as it is).
inline void add_digit(unsigned digit, uint64_t* value, bool* overflow) {
  if (*overflow) return;
  // Dividing the limit keeps the test itself from wrapping around.
  if (*value > (UINT64_MAX - digit) / 10)
    *overflow = true;
  else
    *value = *value * 10 + digit;
}

}  // namespace

bool Whole::to_int64(int64_t* v) const {
  if (overflow) return false;
  // The negative side reaches one further: 2^63 is accepted only with a minus sign, and the
  // unsigned 0 - magnitude then gives the bits of INT64_MIN.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (magnitude > limit) return false;
  *v = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

bool parse_whole(std::string_view text, bool sign, Whole* w) {
  *w = Whole();
  size_t i = 0;
  if (sign && !text.empty() && (text[0] == '+' || text[0] == '-')) {
    w->negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    const unsigned d = static_cast<unsigned char>(text[i] - '0');
    if (d > 9) return false;
    add_digit(d, &w->magnitude, &w->overflow);
  }
  return true;
}

size_t read_decimal(std::string_view text, Decimal* d) {
  *d = Decimal();
  auto digits_from = [&](size_t i) {
    size_t j = i;
    while (j < text.size() && static_cast<unsigned char>(text[j] - '0') <= 9) ++j;
    return text.substr(i, j - i);
  };
  d->whole = digits_from(0);
  size_t end = d->whole.size();
  if (end < text.size() && text[end] == '.') {
    d->point = true;
    d->fraction = digits_from(end + 1);
    end += 1 + d->fraction.size();
  }
  std::string_view fraction = d->fraction;
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  // For "0.0250" the kept fraction is "025", so scale is 3, mantissa 25 and significant 2.
  d->scale = fraction.size();
  // One accumulation over the whole digits and the kept fraction digits.
  for (std::string_view part : {d->whole, fraction}) {
    for (char ch : part) {
      const unsigned digit = static_cast<unsigned char>(ch - '0');
      if (d->significant == 0 && digit == 0) continue;
      ++d->significant;
      add_digit(digit, &d->mantissa, &d->overflow);
    }
  }
  return end;
}

unsigned __int128 scale_fraction(unsigned __int128 numerator, unsigned __int128 denominator,
                                 uint64_t n, bool round_up) {
  const unsigned __int128 product = numerator * n;
  unsigned __int128 q = product / denominator;
  // A remainder shows as a product that differs: 1 * 10 / 3 gives 3, and 9 != 10 makes it 4.
  if (round_up && q * denominator != product) ++q;
  return q;
}

}  // namespace numarg
