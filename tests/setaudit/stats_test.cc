#include "stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace {

struct Case {
  const char* name;
  std::vector<double> errs;  // in reading order
  double avg, stdev, min, max, med, q1, q3;
};

TEST(ErrorStats, QuantileRulesByLength) {
  const Case cases[] = {
      {"one", {0.3}, 0.3, 0, 0.3, 0.3, 0.3, 0.3, 0.3},
      // n = 2: the third quartile index is past the end: the largest error.
      {"two", {0.4, 0.2}, 0.3, 0.1, 0.2, 0.4, 0.3, 0.3, 0.4},
      // n = 3: n/2 = 1 is odd: averages around index 1 and index 2.
      {"three", {3, 1, 2}, 2, std::sqrt(2.0 / 3), 1, 3, 2, 1.5, 2.5},
      {"four", {0.3, 0.1, 0.4, 0.2}, 0.25, std::sqrt(0.0125), 0.1, 0.4, 0.25, 0.2, 0.4},
      {"five", {5, 4, 3, 2, 1}, 3, std::sqrt(2.0), 1, 5, 3, 2, 4},
      {"six", {6, 1, 5, 2, 4, 3}, 3.5, std::sqrt(17.5 / 6), 1, 6, 3.5, 2.5, 5.5},
      {"seven", {7, 6, 5, 4, 3, 2, 1}, 4, 2, 1, 7, 4, 2.5, 5.5},
      {"eight", {1, 2, 3, 4, 5, 6, 7, 8}, 4.5, std::sqrt(5.25), 1, 8, 4.5, 3, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> errs = c.errs;
    double sum = 0;
    for (double e : errs) sum += e;
    const setaudit::ErrorStats s = setaudit::error_stats(errs, sum);
    EXPECT_DOUBLE_EQ(s.avg, c.avg);
    EXPECT_NEAR(s.stdev, c.stdev, 1e-12);
    EXPECT_EQ(s.min, c.min);
    EXPECT_EQ(s.max, c.max);
    EXPECT_DOUBLE_EQ(s.med, c.med);
    EXPECT_DOUBLE_EQ(s.q1, c.q1);
    EXPECT_DOUBLE_EQ(s.q3, c.q3);
  }
}

// The order statistics match the rules applied to a fully sorted copy, for
// every length up to 64 and with ties.
TEST(ErrorStats, OrderStatisticsAsOnTheSortedList) {
  std::mt19937 rng(3);
  for (size_t n = 1; n <= 64; ++n) {
    SCOPED_TRACE(n);
    std::vector<double> errs(n);
    for (double& e : errs) e = static_cast<double>(rng() % 10) / 8;
    std::vector<double> sorted = errs;
    std::sort(sorted.begin(), sorted.end());
    const auto mean2 = [&](size_t i) { return (sorted[i - 1] + sorted[i]) * 0.5; };
    const size_t half = n / 2, q1 = (half + 1) / 2, q3 = half + q1;
    const setaudit::ErrorStats s = setaudit::error_stats(errs, 1);
    EXPECT_EQ(s.min, sorted.front());
    EXPECT_EQ(s.max, sorted.back());
    EXPECT_EQ(s.med, n % 2 ? sorted[half] : mean2(half));
    EXPECT_EQ(s.q1, half % 2 ? mean2(q1) : sorted[q1]);
    EXPECT_EQ(s.q3, q3 >= n ? sorted.back() : half % 2 ? mean2(q3) : sorted[q3]);
  }
}

// Rank selection by buckets of bit patterns, against a sort: values spread
// over every magnitude (zeros, subnormals, huge), all equal, and clustered.
TEST(ErrorStats, ValuesAtRanksAsOnTheSortedList) {
  std::mt19937_64 rng(5);
  std::vector<std::vector<double>> inputs;
  std::vector<double> spread;
  for (int i = 0; i < 20000; ++i) {
    switch (rng() % 5) {
      case 0: spread.push_back(0); break;
      case 1: spread.push_back(5e-324 * static_cast<double>(rng() % 100)); break;
      case 2: spread.push_back(std::ldexp(1.0, static_cast<int>(rng() % 2000) - 1000)); break;
      case 3: spread.push_back(1e300 * static_cast<double>(rng() % 1000)); break;
      default: spread.push_back(static_cast<double>(rng() % 1000) / 7); break;
    }
  }
  inputs.push_back(spread);
  inputs.push_back(std::vector<double>(5000, 0.25));
  std::vector<double> clustered;
  for (int i = 0; i < 30000; ++i)
    clustered.push_back(0.004 + static_cast<double>(rng() % 3) * 1e-17);
  inputs.push_back(clustered);
  for (const auto& v : inputs) {
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = v.size();
    const size_t ranks[6] = {0, n - 1, n / 2, n / 2 - 1, n / 4, (3 * n) / 4};
    double out[6];
    setaudit::values_at_ranks(v, sorted.front(), sorted.back(), ranks, 6, out);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], sorted[ranks[i]]) << ranks[i];
  }
}

// The statistics written the obvious way: the mean of the given sum, the
// squared deviations added in reading order, then a sorted copy indexed by
// the rules of the median and the quartiles. Each square is stored before it
// is added, so that no fused multiply-add can change the rounding here.
setaudit::ErrorStats reference_stats(std::vector<double> errs, double err_sum) {
  setaudit::ErrorStats s;
  volatile double dn = static_cast<double>(errs.size());
  s.avg = err_sum / dn;
  double centrsqsum = 0;
  for (const double e : errs) {
    const double d = e - s.avg;
    volatile double sq = d * d;
    centrsqsum += sq;
  }
  s.stdev = std::sqrt(centrsqsum / dn);
  const size_t n = errs.size();
  if (n == 0) {
    s.min = s.max = s.med = s.q1 = s.q3 = s.avg;
    return s;
  }
  std::sort(errs.begin(), errs.end());
  const auto mean2 = [&](size_t i) { return (errs[i - 1] + errs[i]) * 0.5; };
  const size_t half = n / 2, frstqidx = (half + 1) / 2, thrdqidx = half + frstqidx;
  s.min = errs.front();
  s.max = errs.back();
  s.med = n % 2 == 1 ? errs[half] : mean2(half);
  s.q1 = half % 2 == 1 ? mean2(frstqidx) : errs[frstqidx];
  s.q3 = thrdqidx >= n ? errs.back() : half % 2 == 1 ? mean2(thrdqidx) : errs[thrdqidx];
  return s;
}

uint64_t bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Every statistic, bit for bit, against the reference: every length from 0
// to 300 and a few long lists, with heavy ties, frequency-like differences,
// zeros and subnormals, and values over the whole range of magnitudes. The
// sum is the one the program builds: the errors added in reading order. For
// n = 0 the values must be the very NaN that 0/0 gives (sign included).
TEST(ErrorStats, EveryStatisticBitIdenticalToTheSortedReference) {
  std::mt19937_64 rng(11);
  const auto value = [&](int kind) -> double {
    switch (kind) {
      case 0: return static_cast<double>(rng() % 4) / 7;  // ties
      case 1:  // |approximate - true| frequency
        return std::fabs(static_cast<double>(rng() % 1000) / 997 -
                         static_cast<double>(rng() % 100000) / 99991);
      case 2: return rng() % 3 == 0 ? 0.0 : std::ldexp(1.0, -static_cast<int>(rng() % 1075));
      default: {
        double v;
        const uint64_t b = rng() >> 2;  // positive, below the infinities
        std::memcpy(&v, &b, sizeof v);
        return v;
      }
    }
  };
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (size_t n : {1000, 4097, 65536, 100003}) lengths.push_back(n);
  for (const size_t n : lengths) {
    for (int kind = 0; kind < 4; ++kind) {
      for (int rep = 0; rep < (n < 50 ? 6 : 1); ++rep) {
        std::vector<double> errs(n);
        for (double& e : errs) e = value(kind);
        double sum = 0;
        for (const double e : errs) sum += e;
        const setaudit::ErrorStats got = setaudit::error_stats(errs, sum);
        const setaudit::ErrorStats want = reference_stats(errs, sum);
        const double g[] = {got.avg, got.stdev, got.min, got.max, got.med, got.q1, got.q3};
        const double w[] = {want.avg, want.stdev, want.min, want.max, want.med, want.q1, want.q3};
        const char* names[] = {"avg", "stdev", "min", "max", "med", "q1", "q3"};
        for (int i = 0; i < 7; ++i)
          ASSERT_EQ(bits(g[i]), bits(w[i]))
              << names[i] << " n=" << n << " kind=" << kind << ": " << g[i] << " vs " << w[i];
      }
    }
  }
}

TEST(ErrorStats, DeviationsUseTheMeanOfTheGivenSum) {
  // The mean is err_sum / n as given, not recomputed from the list.
  std::vector<double> errs = {1, 3};
  const setaudit::ErrorStats s = setaudit::error_stats(errs, 6);  // mean 3
  EXPECT_EQ(s.avg, 3);
  EXPECT_DOUBLE_EQ(s.stdev, std::sqrt(2.0));
}

TEST(ErrorStats, NoErrorsGiveNaNEverywhere) {
  std::vector<double> errs;
  const setaudit::ErrorStats s = setaudit::error_stats(errs, 0);
  for (double v : {s.avg, s.stdev, s.min, s.max, s.med, s.q1, s.q3})
    EXPECT_TRUE(std::isnan(v));
}

}  // namespace
