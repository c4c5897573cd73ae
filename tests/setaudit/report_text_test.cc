#include "report_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>

namespace {

// The text of a real must be what an output stream in its default state
// writes, including for NaNs of either sign and infinities.
TEST(ReportText, RealsAsTheDefaultStreamWritesThem) {
  volatile double zero = 0;
  const double values[] = {
      0, -0.0, 0.05, 1e-05, 0.0001, 0.00012345678, 1.0 / 3, 2.0 / 3, 1, 10,
      123456, 999999.5, 1e6, 1234567, 0.19999999999999998, 5e-324,
      std::numeric_limits<double>::max(), -2.5,
      zero / zero, -(zero / zero), std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity()};
  for (const double v : values) {
    std::ostringstream os;
    os << v;
    EXPECT_EQ(setaudit::real_text(v), os.str());
  }
  EXPECT_EQ(setaudit::real_text(0.05), "0.05");
  EXPECT_EQ(setaudit::real_text(1e-05), "1e-05");
  EXPECT_EQ(setaudit::real_text(1.0 / 3), "0.333333");
  EXPECT_EQ(setaudit::real_text(1e6), "1e+06");
}

// The same over many values: random bit patterns (every magnitude, both
// signs, NaNs of every payload), ratios of counts as the report holds them,
// and neighbours of the places where %g changes notation or rounds up.
TEST(ReportText, RandomRealsAsTheDefaultStreamWritesThem) {
  std::mt19937_64 rng(17);
  for (int i = 0; i < 400000; ++i) {
    double v;
    switch (i % 4) {
      case 3: {
        // Seven digits ending in 5, at every scale the report meets: the
        // value lies next to a rounding half of the six digits written.
        const uint64_t d = (1000000 + rng() % 9000000) / 10 * 10 + 5;
        v = static_cast<double>(d) / std::pow(10.0, static_cast<int>(rng() % 14));
        if (rng() % 2) v = std::nextafter(v, rng() % 2 ? 0.0 : 1e300);
        break;
      }
      case 0: {
        const uint64_t b = rng();
        std::memcpy(&v, &b, sizeof v);
        break;
      }
      case 1:
        v = static_cast<double>(rng() % 10000000) / static_cast<double>(1 + rng() % 10000000);
        break;
      default: {
        // 9.999995e-05, 0.0001, 999999.5, 1e6 ... and their neighbours.
        const double base = (rng() % 2 ? 9.999995 : 1.0) *
                            std::pow(10.0, static_cast<int>(rng() % 30) - 15);
        v = base;
        for (int k = static_cast<int>(rng() % 5); k > 0; --k)
          v = std::nextafter(v, rng() % 2 ? 0.0 : 1e300);
      }
    }
    std::ostringstream os;
    os << v;
    ASSERT_EQ(setaudit::real_text(v), os.str()) << std::hexfloat << v;
  }
}

TEST(ReportText, Counts) {
  std::string s;
  setaudit::append_count(s, 0);
  s += ' ';
  setaudit::append_count(s, 18446744073709551615ULL);
  EXPECT_EQ(s, "0 18446744073709551615");
}

}  // namespace
