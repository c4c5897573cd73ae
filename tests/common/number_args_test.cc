// The command lines' whole numbers and fractions.
#include "number_args.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <random>
#include <string>

namespace {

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
    if (!c.overflow) {
      EXPECT_EQ(w.magnitude, c.magnitude) << c.text;
    }
  }
}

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
