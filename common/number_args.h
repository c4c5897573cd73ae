// Numbers as the programs' command lines give them, for every program of
// the toolkit: whole numbers (an optional sign, then decimal digits) read
// exactly, with overflow reported rather than clamped; the digits of a
// decimal (digits, a point, digits) read into an exact mantissa and scale;
// and the scaling of an exact fraction to a support over n transactions.
// Each program puts its own grammar, range rule and message on top (one
// clamps a support, another refuses the value; one takes ".5", another
// does not).
#pragma once

#include <cstdint>
#include <string_view>

namespace numarg {

// A whole number as written: its sign and magnitude. `overflow` when the
// magnitude does not fit in 64 bits (`magnitude` is then meaningless).
struct Whole {
  bool negative = false;
  bool overflow = false;
  uint64_t magnitude = 0;

  // The value as a signed 64-bit number, if it is one.
  bool to_int64(int64_t* v) const;
};

// Reads `text` whole: an optional "+" or "-" (only with `sign`), then at
// least one decimal digit, nothing else. False when `text` is not of that
// form; a form whose magnitude needs more than 64 bits is true with
// `overflow` set. No blanks, no locale.
bool parse_whole(std::string_view text, bool sign, Whole* w);

// The digits of a decimal as written, without sign, suffix or exponent:
// digits, optionally a point and more digits. Its exact value is
// mantissa / 10^scale.
struct Decimal {
  std::string_view whole;     // the digits before the point (may be empty)
  std::string_view fraction;  // the digits after it, as written (may be empty)
  bool point = false;         // a point was written
  // Every digit as one integer, leading zeros and the fraction's trailing
  // zeros dropped; meaningless when `overflow`.
  uint64_t mantissa = 0;
  size_t scale = 0;        // fraction digits up to the last that is not 0
  size_t significant = 0;  // digits of mantissa from its first that is not 0
  bool overflow = false;   // mantissa needs more than 64 bits

  bool has_digits() const { return !whole.empty() || !fraction.empty(); }
};

// Reads the decimal that `text` begins with: its leading digits, then, if
// a point follows, the point and the digits after it. Returns how many
// characters that is (0 when `text` begins with neither a digit nor a
// point); the caller decides what may follow and which of "5", "5.", ".5"
// its grammar takes. No blanks, no locale.
size_t read_decimal(std::string_view text, Decimal* d);

// numerator * n / denominator, rounded up or down; the exact result (it may
// exceed 64 bits when the fraction is above 1).
// REQUIRES: denominator > 0, and numerator * n fits in 128 bits.
unsigned __int128 scale_fraction(unsigned __int128 numerator, unsigned __int128 denominator,
                                 uint64_t n, bool round_up);

}  // namespace numarg
