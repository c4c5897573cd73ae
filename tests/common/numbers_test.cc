/*
 * Checks the number parsers against independent references: strtoull for parse_u64, then parse_u64
 * itself for the word-at-a-time conversion, and a fixed table for parse_real. The random
 * generators have fixed seeds, so a failing input comes back on the next run. A failure in the
 * first test also puts the reference of the second in doubt.
 */
#include "numbers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

namespace {

TEST(ParseU64, AgreesWithStrtoull) {
  std::mt19937_64 rng(7);
  // 18446744073709551615 is 2^64 - 1, the last value that fits; the input after it is one more and
  // must report overflow.
  std::vector<std::string> inputs = {"0", "007", "18446744073709551615",
                                     "18446744073709551616",
                                     "99999999999999999999999", "12)", "5,"};
  for (int i = 0; i < 200000; ++i) {
    std::string s;
    const int len = 1 + static_cast<int>(rng() % 24);
    for (int k = 0; k < len; ++k) s += static_cast<char>('0' + rng() % 10);
    if (rng() % 4 == 0) s += ")";
    inputs.push_back(s);
  }
  for (const auto& s : inputs) {
    // strtoull sets errno on overflow but never clears it, so without this reset one overflow
    // would mark the inputs after it too.
    errno = 0;
    const unsigned long long ref = std::strtoull(s.c_str(), nullptr, 10);
    const bool ref_overflow = errno == ERANGE;
    bool overflow;
    ASSERT_EQ(velora::parse_u64(s, overflow), ref) << s;
    ASSERT_EQ(overflow, ref_overflow) << s;
  }
}

// The word-at-a-time digit check and conversion against the byte loops, for
// every length up to 24 (saturating past 64 bits), with and without readable
// bytes before the digits, and with every byte value at every position of the
// last word.
TEST(DigitWords, AgreeWithByteLoops) {
  std::mt19937_64 rng(3);
  for (size_t len = 0; len <= 24; ++len) {
    for (const size_t before : {size_t{0}, size_t{3}, size_t{8}}) {
      for (int round = 0; round < 200; ++round) {
        std::string buf(before, '(');
        for (size_t k = 0; k < len; ++k) buf += static_cast<char>('0' + rng() % 10);
        const std::string_view d(buf.data() + before, len);
        SCOPED_TRACE(buf);
        // An empty view does not count as all digits, hence len > 0.
        ASSERT_EQ(velora::all_digits(d, buf.data()), len > 0);
        if (len > 0) {
          ASSERT_EQ(velora::parse_digits(d, buf.data()), velora::parse_u64(d));
        }
      }
    }
  }
  for (size_t len = 1; len <= 9; ++len) {
    for (size_t at = 0; at < len; ++at) {
      for (int b = 0; b < 256; ++b) {
        // The bytes around the tested one are digits, so only the byte at `at` can turn the answer
        // to false.
        std::string buf = "12345678" + std::string(len, '7');
        buf[8 + at] = static_cast<char>(b);
        const std::string_view d(buf.data() + 8, len);
        ASSERT_EQ(velora::all_digits(d, buf.data()), b >= '0' && b <= '9')
            << len << " " << at << " " << b;
      }
    }
  }
}

TEST(ParseReal, ReadsLikeStrtod) {
  struct Case { const char* text; double value; bool range; };
  // Parsing stops at the first character that is no part of the number: "1,5" gives 1.
  const Case cases[] = {
      {"0.05,", 0.05, false}, {"1", 1.0, false},   {"1e5", 1e5, false},
      {"0x5", 5.0, false},    {"1,5", 1.0, false}, {"1e999", HUGE_VAL, true},
      {"0.0", 0.0, false},
  };
  for (const auto& c : cases) {
    bool range;
    EXPECT_EQ(velora::parse_real(c.text, range), c.value) << c.text;
    EXPECT_EQ(range, c.range) << c.text;
  }
}

}  // namespace
