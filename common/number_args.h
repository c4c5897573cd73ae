// Numbers as the programs' command lines give them, for every program of
// the toolkit: whole numbers (an optional sign, then decimal digits) read
// exactly, with overflow reported rather than clamped, and the scaling of
// an exact fraction to a support over n transactions. Each program puts
// its own range rule and message on top (one clamps a support, another
// refuses the value).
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

// numerator * n / denominator, rounded up or down; the exact result (it may
// exceed 64 bits when the fraction is above 1).
// REQUIRES: denominator > 0, and numerator * n fits in 128 bits.
unsigned __int128 scale_fraction(unsigned __int128 numerator, unsigned __int128 denominator,
                                 uint64_t n, bool round_up);

}  // namespace numarg
