// Fisher's exact test: psi tables, p-values, the caches and their counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "fisher.h"
#include "test_util.h"

using namespace permsig;

using permsig_test::release_tables;
using permsig_test::setup_tables;

namespace {

void expect_close(double got, double want, const std::string& what) {
  EXPECT_NEAR(got, want, 1e-13 * want) << what;
}

struct PsiCase {
  int N, n;
  std::vector<double> psi;
};

TEST(Psi, MatchesExactValuesForEvenOddAndBalancedClasses) {
  const std::vector<PsiCase> cases = {
      // N even, n != N/2: only psi[N/2] is doubled (2 x 1/12).
      {10, 3, {1, 3. / 10, 1. / 15, 1. / 120, 1. / 30, 1. / 6, 1. / 30, 1. / 120, 1. / 15, 3. / 10, 1}},
      // N odd: nothing doubled.
      {9, 4, {1, 4. / 9, 1. / 6, 1. / 21, 1. / 126, 1. / 126, 1. / 21, 1. / 6, 4. / 9, 1}},
      // n = N/2: every inner support doubled.
      {10, 5, {1, 1, 4. / 9, 1. / 6, 1. / 21, 1. / 126, 1. / 21, 1. / 6, 4. / 9, 1, 1}},
      // n = 0: all 1, psi[N/2] doubled for even N.
      {6, 0, {1, 1, 1, 2, 1, 1, 1}},
      {7, 0, {1, 1, 1, 1, 1, 1, 1, 1}},
      // n = 1, odd N: psi[x] = x/N up to N_over_2, mirrored above.
      {5, 1, {1, 1. / 5, 2. / 5, 2. / 5, 1. / 5, 1}},
  };
  for (const auto& c : cases) {
    setup_tables(c.N, c.n);
    ASSERT_EQ(N_over_2, c.N / 2);
    for (int x = 0; x <= c.N; x++)
      expect_close(psi[x], c.psi[x], "N=" + std::to_string(c.N) + " n=" + std::to_string(c.n) +
                                         " x=" + std::to_string(x));
    release_tables();
  }
}

TEST(Psi, EqualsSmallestPvalueOfSupportOrTwiceItWhereDoubled) {
  // For every support, psi is the smallest p-value that any cell count can
  // reach, times two exactly at the doubled supports.
  for (int Nv : {9, 10, 12}) {
    for (int nv = 1; nv <= Nv / 2; nv++) {
      setup_tables(Nv, nv);
      for (int x = 0; x <= Nv; x++) {
        int a_min = std::max(0, x + nv - Nv), a_max = std::min(nv, x);
        double best = 2;
        for (int a = a_min; a <= a_max; a++) best = std::min(best, fisher_pval(a, x));
        bool doubled = Nv % 2 == 0 && ((nv == Nv / 2 && x >= 1 && x <= Nv - 1) || x == Nv / 2);
        EXPECT_NEAR(psi[x], doubled ? 2 * best : best, 1e-12)
            << "N=" << Nv << " n=" << nv << " x=" << x;
      }
      release_tables();
    }
  }
}

TEST(FisherPval, ExamplesAndSymmetricTails) {
  setup_tables(10, 3);
  expect_close(fisher_pval(1, 3), 17. / 24, "(1,3)");
  expect_close(fisher_pval(3, 3), 1. / 120, "(3,3)");
  expect_close(fisher_pval(0, 3), 7. / 24, "(0,3)");
  expect_close(hypergeom_pdf(2, 3), 21. / 120, "pdf(2,3)");
  // x = 0 and x = N: a single table, p-value 1 up to rounding.
  EXPECT_NEAR(fisher_pval(0, 0), 1.0, 1e-12);
  EXPECT_NEAR(fisher_pval(3, 10), 1.0, 1e-12);
  // Supports above N - n start at a_min > 0.
  expect_close(fisher_pval(1, 8), 1. / 15 * 1, "(1,8)");
  release_tables();
}

TEST(FisherPval, CachesEachValueAndCountsRowsOnce) {
  setup_tables(10, 3);
  EXPECT_EQ(n_pvalues_computed, 0);
  double first = fisher_pval(1, 3);
  EXPECT_EQ(n_pvalues_computed, 1);
  EXPECT_EQ(n_pvalue_rows_cache, 1);
  // Both tails used the same hypergeometric row: counted once.
  EXPECT_EQ(n_hypergeom_rows_cache, 1);
  // Rows are indexed from a_min (0 here); both tails read these entries.
  for (int a = 0; a <= 3; a++) EXPECT_EQ(hypergeom_cache[3][a] >= 0, true) << a;

  // Same (a, x) again: served from the cache, no counter moves.
  EXPECT_EQ(fisher_pval(1, 3), first);
  EXPECT_EQ(fisher_pval_cached(1, 3), first);
  EXPECT_EQ(n_pvalues_computed, 1);
  EXPECT_EQ(n_pvalue_rows_cache, 1);

  // New a at a known support: one more p-value, no new row.
  fisher_pval(2, 3);
  EXPECT_EQ(n_pvalues_computed, 2);
  EXPECT_EQ(n_pvalue_rows_cache, 1);
  EXPECT_EQ(n_hypergeom_rows_cache, 1);

  // New support through the fast path: rows and value as fisher_pval.
  fisher_pval_cached(0, 2);
  EXPECT_EQ(n_pvalues_computed, 3);
  EXPECT_EQ(n_pvalue_rows_cache, 2);
  EXPECT_EQ(n_hypergeom_rows_cache, 2);

  // Support 8 of N = 10, n = 3 reaches a = 1 .. 3: entry 0 of its rows is
  // a = 1, and only the entry of a = 2 is a p-value so far.
  double two = fisher_pval(2, 8);
  EXPECT_EQ(pval_cache[8][1], two);
  EXPECT_EQ(pval_cache[8][0], -1.0);
  EXPECT_EQ(pval_cache[8][2], -1.0);
  EXPECT_GE(hypergeom_cache[8][0], 0.0);
  release_tables();
}

// The log-factorials, probabilities, p-values and psi computed here step by
// step in the order the routines must use. Any other order of the
// floating-point operations can change the last bit, and with it a printed
// p-value, so the routines must agree to the bit.
struct Reference {
  int Nv, nv;
  std::vector<double> L;
  double lib;
  Reference(int Nt, int np) : Nv(Nt), nv(np), L(Nt + 1) {
    for (int i = 0; i <= Nt; i++) L[i] = lgamma(i + 1);
    lib = (L[Nt - np] + L[np]) - L[Nt];
  }
  double pdf(int a, int x) const {
    double s1 = (L[x] + lib) + L[Nv - x];
    double s2 = ((L[nv - a] + L[a]) + L[x - a]) + L[Nv - nv - x + a];
    return exp(s1 - s2);
  }
  double pval(int a, int x) const {
    int a_min = std::max(0, x + nv - Nv), a_max = std::min(nv, x);
    double lower = 0.0, upper = 0.0;
    for (int i = a_min; i <= a; i++) lower = lower + pdf(i, x);
    for (int i = a; i <= a_max; i++) upper = upper + pdf(i, x);
    return lower < upper ? lower : upper;
  }
  std::vector<double> psi() const {
    int h = Nv / 2;
    std::vector<double> p(Nv + 1);
    p[0] = 1.0;
    double r = 1.0;
    for (int x = 1; x <= nv; x++) p[x] = r = r * ((double)(nv - x + 1) / (double)(Nv - x + 1));
    double q = 1.0;
    for (int m = Nv - nv; m >= Nv - nv - h + 1; m--) q = q * ((double)m / (double)(m + nv));
    p[h] = Nv % 2 == 0 ? q : ((double)(Nv - h - nv) / (double)(Nv - h)) * q;
    for (int x = h - 1; x >= nv + 1; x--) p[x] = ((double)(x + 1 - nv) / (double)(x + 1)) * p[x + 1];
    for (int x = Nv - h; x <= Nv; x++) p[x] = p[Nv - x];
    if (Nv % 2 == 0) {
      if (nv == Nv / 2)
        for (int x = 1; x <= Nv - 1; x++) p[x] = p[x] * 2;
      else
        p[h] = p[h] * 2;
    }
    return p;
  }
};

TEST(FisherPval, BitExactAgainstAStepByStepReference) {
  for (auto [Nv, nv] : std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {9, 4}, {10, 3}, {10, 5}, {57, 13},
                                                         {200, 1}, {301, 150}, {600, 41}}) {
    setup_tables(Nv, nv);
    Reference ref(Nv, nv);
    EXPECT_EQ(log_inv_binom_N_n, ref.lib) << Nv << " " << nv;
    std::vector<double> want_psi = ref.psi();
    for (int x = 0; x <= Nv; x++) {
      ASSERT_EQ(loggamma[x], ref.L[x]);
      ASSERT_EQ(psi[x], want_psi[x]) << "psi, N=" << Nv << " n=" << nv << " x=" << x;
      for (int a = std::max(0, x + nv - Nv); a <= std::min(nv, x); a++)
        ASSERT_EQ(fisher_pval(a, x), ref.pval(a, x)) << "N=" << Nv << " n=" << nv << " x=" << x << " a=" << a;
    }
    release_tables();
  }
}

TEST(FisherPval, BitExactOnLargeTablesInAnyOrder) {
  // Sizes of real data sets: the lower tail comes from its kept partial
  // sums and the upper tail stops early, and both must still give the
  // reference's bits, whatever order the p-values are asked in.
  std::mt19937 gen(5);
  for (auto [Nv, nv] : std::vector<std::pair<int, int>>{{8124, 3916}, {3196, 1527}, {88162, 26448}, {5000, 2500}}) {
    setup_tables(Nv, nv);
    Reference ref(Nv, nv);
    std::vector<int> xs = {1, 2, 3, 30, nv - 1, nv, nv + 1, Nv / 2, Nv - nv, Nv - 3, Nv - 1, Nv};
    for (int k = 0; k < 12; k++) xs.push_back((int)(gen() % (unsigned)(Nv + 1)));
    for (int x : xs) {
      const int lo = std::max(0, x + nv - Nv), hi = std::min(nv, x);
      std::vector<int> as;
      for (int k = 0; k < 40; k++) as.push_back(lo + (int)(gen() % (unsigned)(hi - lo + 1)));
      as.push_back(lo);
      as.push_back(hi);
      for (int a : as)
        ASSERT_EQ(fisher_pval(a, x), ref.pval(a, x)) << "N=" << Nv << " n=" << nv << " x=" << x << " a=" << a;
    }
    release_tables();
  }
}

TEST(FisherPvalTry, ThreadsAtOnceComputeEachPvalueOnceWithTheBitsOfFisherPval) {
  // Many threads asking for the same p-values of the same wide supports at
  // once, each in its own order (as the walks of a search do), taking the
  // ones another thread is computing from fisher_pval_alone: every value
  // has the bits fisher_pval gives alone, and the counters are those of
  // one thread asking for them all.
  constexpr int kN = 8124, kn = 3916, kThreads = 8;
  std::mt19937 gen(11);
  std::vector<std::pair<int, int>> asks;  // (x, a), with repeats
  for (int x : {12, 300, 3000, kn, 4100, 4208, 7000, 8100}) {
    const int lo = std::max(0, x + kn - kN), hi = std::min(kn, x);
    const int mode = (int)((int64_t)(x + 1) * (kn + 1) / (kN + 2));
    for (int k = 0; k < 150; k++) {
      // Mostly near the mode, where the lower tail's sums are long.
      const int spread = k % 3 == 0 ? hi - lo : 40;
      const int a = mode - spread / 2 + (int)(gen() % (unsigned)(spread + 1));
      asks.emplace_back(x, std::min(hi, std::max(lo, a)));
    }
  }
  setup_tables(kN, kn);
  std::vector<double> alone;
  for (auto [x, a] : asks) alone.push_back(fisher_pval(a, x));
  const int64_t pvalues = n_pvalues_computed, rows = n_pvalue_rows_cache,
                pdf_rows = n_hypergeom_rows_cache;
  release_tables();

  for (int round = 0; round < 3; round++) {
    setup_tables(kN, kn);
    std::vector<std::vector<double>> got(kThreads, std::vector<double>(asks.size(), -1.0));
    std::vector<int64_t> computed(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
      threads.emplace_back([&, t] {
        // Thread t starts at its own place: the threads meet on the same
        // supports at different a.
        const size_t start = asks.size() * (size_t)t / kThreads;
        for (size_t k = 0; k < asks.size(); k++) {
          const size_t i = (start + k) % asks.size();
          const auto [x, a] = asks[i];
          double p;
          if (!fisher_pval_try(a, x, &p, &computed[(size_t)t])) p = fisher_pval_alone(a, x);
          got[(size_t)t][i] = p;
        }
      });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; t++)
      for (size_t i = 0; i < asks.size(); i++)
        ASSERT_EQ(got[(size_t)t][i], alone[i])
            << "round " << round << " thread " << t << " x=" << asks[i].first
            << " a=" << asks[i].second;
    int64_t sum = 0;
    for (int64_t c : computed) sum += c;
    EXPECT_EQ(sum, pvalues);
    EXPECT_EQ(n_pvalues_computed, 0);  // the callers add theirs
    EXPECT_EQ(n_pvalue_rows_cache, rows);
    EXPECT_EQ(n_hypergeom_rows_cache, pdf_rows);
    // Every p-value asked for is cached, none left marked as being computed.
    for (size_t i = 0; i < asks.size(); i++)
      ASSERT_EQ(fisher_pval_cached(asks[i].second, asks[i].first), alone[i]);
    EXPECT_EQ(n_pvalues_computed, 0);
    release_tables();
  }
}

// log10 of min(P(A <= a), P(A >= a)) in long double, from the
// hypergeometric terms by the ratio of neighbours, started from P(A = a_min)
// as a product of quotients: no logarithm of a factorial anywhere, and the
// range of long double (to 1e-4951) holds the p-values that double does
// not.
long double exact_log10_pval(int Nv, int nv, int x, int a) {
  const int lo = std::max(0, x + nv - Nv), hi = std::min(nv, x);
  // P(A = lo) = C(nv, lo) C(Nv - nv, x - lo) / C(Nv, x), formed as a product
  // of x quotients.
  long double term = 1;
  for (int i = 0; i < lo; i++) term = term * (nv - i) / (Nv - i);                   // lo positives
  for (int i = 0; i < x - lo; i++) term = term * (Nv - nv - i) / (Nv - lo - i);   // x - lo negatives
  for (int i = 1; i <= lo; i++) term = term * (x - lo + i) / i;                   // C(x, lo)
  long double lower = 0, upper = 0;
  for (int i = lo; i <= hi; i++) {
    if (i <= a) lower += term;
    if (i >= a) upper += term;
    term = term * (long double)(nv - i) * (x - i) / ((long double)(i + 1) * (Nv - nv - x + i + 1));
  }
  return std::log10(std::min(lower, upper));
}

TEST(Log10FisherPval, AgreesWithALongDoubleReferenceAndWithTheDoublePvalue) {
  struct Case {
    int N, n;
    bool every_table;  // else a spread of supports and cell counts
  };
  const std::vector<Case> cases = {
      {10, 3, true}, {9, 4, true}, {10, 5, true}, {57, 13, true}, {2000, 1000, false},
      {8124, 3916, false},  // p-values to 1e-2400, most far below the smallest double
      {3196, 1527, false},
  };
  std::mt19937 gen(11);
  for (const Case& c : cases) {
    setup_tables(c.N, c.n);
    std::vector<std::pair<int, int>> tables;  // (x, a)
    for (int x = 0; x <= c.N; x++) {
      const int lo = attainable_min(x), hi = attainable_max(x);
      if (c.every_table) {
        for (int a = lo; a <= hi; a++) tables.push_back({x, a});
      } else if (gen() % 40 == 0 || x == c.N / 2 || x == c.n) {
        for (int a : {lo, hi, lo + 1, hi - 1, (lo + hi) / 2})
          if (a >= lo && a <= hi) tables.push_back({x, a});
        for (int k = 0; k < 4; k++) tables.push_back({x, lo + (int)(gen() % (unsigned)(hi - lo + 1))});
      }
    }
    int underflowed = 0;
    for (auto [x, a] : tables) {
      SCOPED_TRACE("N=" + std::to_string(c.N) + " n=" + std::to_string(c.n) + " x=" +
                   std::to_string(x) + " a=" + std::to_string(a));
      const double got = log10_fisher_pval(a, x);
      ASSERT_TRUE(std::isfinite(got));
      EXPECT_NEAR(got, (double)exact_log10_pval(c.N, c.n, x, a), 1e-9);
      const double p = fisher_pval(a, x);
      if (p >= DBL_MIN) {
        EXPECT_NEAR(got, std::log10(p), 1e-11);
      }
      if (p == 0) underflowed++;
    }
    if (c.N == 8124) {
      EXPECT_GT(underflowed, 20) << "the case must reach below the doubles";
    }
    release_tables();
  }
}

TEST(LogGamma, TableAndBinomialConstant) {
  setup_tables(10, 3);
  EXPECT_NEAR(loggamma[0], 0.0, 1e-15);
  EXPECT_NEAR(loggamma[5], std::log(120.0), 1e-13);
  EXPECT_NEAR(log_inv_binom_N_n, -std::log(120.0), 1e-13);
  release_tables();
}

}  // namespace
