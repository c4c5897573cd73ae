// The command lines' whole numbers, decimals and fractions.
#include "number_args.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <random>
#include <string>

namespace {

// A number too large for 64 bits is still well formed: parse_whole returns true and sets overflow.
// False is kept for text that is no whole number, such as "+-1", "1e3" or one with blanks around
// it.
TEST(NumberArgs, WholeNumbersAreReadExactlyAndOverflowIsReported) {
  const struct {
    const char* text;
    bool sign;
    bool ok, negative, overflow;
    uint64_t magnitude;
  } cases[] = {
      {"0", false, true, false, false, 0},
      {"007", false, true, false, false, 7},
      {"18446744073709551615", false, true, false, false, UINT64_MAX},
      {"18446744073709551616", false, true, false, true, 0},
      {"99999999999999999999999", false, true, false, true, 0},
      {"+12", true, true, false, false, 12},
      {"-12", true, true, true, false, 12},
      {"+12", false, false, false, false, 0},  // no sign where none is taken
      {"-12", false, false, false, false, 0},
      {"", true, false, false, false, 0},
      {"+", true, false, false, false, 0},
      {"-", true, false, false, false, 0},
      {"+-1", true, false, false, false, 0},
      {" 1", true, false, false, false, 0},
      {"1 ", true, false, false, false, 0},
      {"1e3", true, false, false, false, 0},
      {"0x10", true, false, false, false, 0},
  };
  for (const auto& c : cases) {
    numarg::Whole w;
    ASSERT_EQ(numarg::parse_whole(c.text, c.sign, &w), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(w.negative, c.negative) << c.text;
    EXPECT_EQ(w.overflow, c.overflow) << c.text;
    // After an overflow the magnitude is not compared, so the 0 in those rows promises nothing
    // about it.
    if (!c.overflow) {
      EXPECT_EQ(w.magnitude, c.magnitude) << c.text;
    }
  }
}

// The negative side reaches one further: magnitude 9223372036854775808 fits with a minus but not
// without. The last row overflows even the unsigned magnitude, yet it parses, and the conversion
// is what must refuse it.
TEST(NumberArgs, TheSignedRangeEndsWhereInt64Does) {
  const struct {
    const char* text;
    bool fits;
    int64_t value;
  } cases[] = {
      {"9223372036854775807", true, INT64_MAX},  {"9223372036854775808", false, 0},
      {"-9223372036854775808", true, INT64_MIN}, {"-9223372036854775809", false, 0},
      {"-0", true, 0},                           {"-18446744073709551616", false, 0},
  };
  for (const auto& c : cases) {
    numarg::Whole w;
    ASSERT_TRUE(numarg::parse_whole(c.text, true, &w)) << c.text;
    int64_t v = 0;
    EXPECT_EQ(w.to_int64(&v), c.fits) << c.text;
    if (c.fits) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(NumberArgs, DigitStringsReadAsFromCharsReadsThem) {
  std::mt19937_64 gen(5);
  for (int k = 0; k < 20000; ++k) {
    // Lengths run from 1 to 22 digits. UINT64_MAX has 20, so both results occur, and leading zeros
    // can make a long text fit after all.
    std::string text(1 + gen() % 22, '0');
    for (char& ch : text) ch = static_cast<char>('0' + gen() % 10);
    uint64_t expected = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), expected);
    numarg::Whole w;
    ASSERT_TRUE(numarg::parse_whole(text, false, &w)) << text;
    ASSERT_EQ(w.overflow, r.ec == std::errc::result_out_of_range) << text;
    if (!w.overflow) {
      ASSERT_EQ(w.magnitude, expected) << text;
    }
  }
}

// The value read is mantissa / 10^scale, with the trailing zeros of the fraction dropped: "12.50"
// gives 125 with scale 1, and "5." gives 5 with scale 0. The return value is the number of
// characters read, 0 where no decimal starts.
TEST(NumberArgs, DecimalDigitsAreReadIntoAnExactMantissaAndScale) {
  const struct {
    const char* text;
    size_t length;  // characters read
    const char* whole;
    const char* fraction;
    bool point;
    uint64_t mantissa;
    // Significant digits run from the first nonzero digit to the last one kept: "007.0700" becomes
    // 707 and has three, and a zero value has none.
    size_t scale, significant;
    bool overflow;
  } cases[] = {
      {"5", 1, "5", "", false, 5, 0, 1, false},
      {"0.05", 4, "0", "05", true, 5, 2, 1, false},
      {"12.50", 5, "12", "50", true, 125, 1, 3, false},
      {"007.0700", 8, "007", "0700", true, 707, 2, 3, false},
      {".5", 2, "", "5", true, 5, 1, 1, false},
      {"5.", 2, "5", "", true, 5, 0, 1, false},
      {".", 1, "", "", true, 0, 0, 0, false},
      {"000.000", 7, "000", "000", true, 0, 0, 0, false},
      {"1.000000000000000000000000000", 29, "1", "000000000000000000000000000", true, 1, 0, 1, false},
      {"0.000000000000000001", 20, "0", "000000000000000001", true, 1, 18, 1, false},
      // What follows the digits is left to the caller.
      {"5%", 1, "5", "", false, 5, 0, 1, false},
      {"2.5e-3", 3, "2", "5", true, 25, 1, 2, false},
      {"1.2.3", 3, "1", "2", true, 12, 1, 2, false},
      {"", 0, "", "", false, 0, 0, 0, false},
      {"x1", 0, "", "", false, 0, 0, 0, false},
      {"-1", 0, "", "", false, 0, 0, 0, false},
      {" 1", 0, "", "", false, 0, 0, 0, false},
      // The mantissa's limit: 2^64 - 1 fits, one more does not; the
      // significant digits are counted on past it.
      {"1844674407370955161.5", 21, "1844674407370955161", "5", true, UINT64_MAX, 1, 20, false},
      {"1844674407370955161.6", 21, "1844674407370955161", "6", true, 0, 1, 20, true},
      {"0.00099999999999999999999", 25, "0", "00099999999999999999999", true, 0, 23, 20, true},
      {"99999999999999999999999999.9", 28, "99999999999999999999999999", "9", true, 0, 1, 27, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    numarg::Decimal d;
    d.mantissa = 77;  // a reused record starts afresh
    EXPECT_EQ(numarg::read_decimal(c.text, &d), c.length);
    EXPECT_EQ(d.whole, c.whole);
    EXPECT_EQ(d.fraction, c.fraction);
    EXPECT_EQ(d.point, c.point);
    // An empty string begins with its terminating nul, so this is true when either part has a
    // digit. A lone "." is read as one character but has none.
    EXPECT_EQ(d.has_digits(), *c.whole || *c.fraction);
    EXPECT_EQ(d.scale, c.scale);
    EXPECT_EQ(d.significant, c.significant);
    EXPECT_EQ(d.overflow, c.overflow);
    if (!c.overflow) {
      EXPECT_EQ(d.mantissa, c.mantissa);
    }
  }
}

// The value of digits(whole) . digits(fraction) as a plain reference
// computes it: all digits in 128 bits, then the fraction's trailing zeros
// divided away.
TEST(NumberArgs, DecimalMantissaMatchesAPlainReference) {
  std::mt19937_64 gen(11);
  for (int k = 0; k < 20000; ++k) {
    // About a third of the digits are left at '0' before the random ones are drawn, so zeros at
    // the end of the fraction, which must be dropped, are common.
    auto digits = [&](size_t n) {
      std::string s(n, '0');
      for (char& ch : s)
        if (gen() % 3) ch = static_cast<char>('0' + gen() % 10);
      return s;
    };
    // Either part may be empty. Together they have at most 11 + 13 = 24 digits, which always fit
    // the 128-bit reference but can exceed 64 bits, so the overflow flag is tested as well.
    const std::string whole = digits(gen() % 12), fraction = digits(gen() % 14);
    const std::string text = whole + "." + fraction;
    unsigned __int128 value = 0;
    for (char ch : whole + fraction) value = value * 10 + static_cast<unsigned>(ch - '0');
    // For "12.50" the value starts as 1250 with scale 2, and the loop turns it into 125 with scale
    // 1. It stops at scale 0, so zeros of the whole part stay: "100." remains 100.
    size_t scale = fraction.size();
    while (scale > 0 && value % 10 == 0) value /= 10, --scale;
    if (value == 0) scale = 0;
    numarg::Decimal d;
    ASSERT_EQ(numarg::read_decimal(text, &d), text.size()) << text;
    ASSERT_EQ(d.scale, scale) << text;
    ASSERT_EQ(d.overflow, value > UINT64_MAX) << text;
    if (!d.overflow) {
      ASSERT_EQ(d.mantissa, static_cast<uint64_t>(value)) << text;
    }
    // The mantissa prints without leading zeros, so its length is the number of significant
    // digits. Zero is the exception: it prints as one digit but counts as none.
    const std::string kept = std::to_string(static_cast<unsigned long long>(d.mantissa));
    if (!d.overflow) {
      ASSERT_EQ(d.significant, value == 0 ? 0 : kept.size()) << text;
    }
  }
}

// The result is numerator * n / denominator, and the last argument picks rounding up. 5/100 of
// 8124 is 406.2, so it gives 406 or 407; 1/3 of 9 is exact, so both directions give 3. In the last
// row the product is 999999999999999999, just short of the denominator, so the answers are 0 and
// 1.
TEST(NumberArgs, AFractionScalesToASupportRoundedEitherWay) {
  const struct {
    uint64_t numerator, denominator, n;
    uint64_t down, up;
  } cases[] = {
      {1, 3, 9, 3, 3},        {1, 3, 10, 3, 4},      {5, 100, 8124, 406, 407},
      {0, 7, 1000, 0, 0},     {1, 1, 4294967295, 4294967295, 4294967295},
      {333333333333333333ull, 1000000000000000000ull, 3, 0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<uint64_t>(numarg::scale_fraction(c.numerator, c.denominator, c.n, false)), c.down);
    EXPECT_EQ(static_cast<uint64_t>(numarg::scale_fraction(c.numerator, c.denominator, c.n, true)), c.up);
  }
}

}  // namespace
