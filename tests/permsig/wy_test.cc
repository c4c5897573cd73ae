// Threshold levels, the scan of one support, and the corrected threshold
// with its results block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "fisher.h"
#include "labels.h"
#include "patterns.h"
#include "test_util.h"
#include "wy.h"

using namespace permsig;

using permsig_test::capture_stdout;
using permsig_test::release_tables;
using permsig_test::setup_tables;

namespace {

struct Level {
  int lo, hi;
  double threshold;
};

void expect_levels(int Nv, int nv, const std::vector<Level>& levels) {
  setup_tables(Nv, nv);
  ASSERT_EQ((int)levels.size(), N_over_2 + 1);
  EXPECT_EQ(k_th, 0);
  for (int k = 0; k <= N_over_2; k++) {
    EXPECT_EQ(sl1[k], levels[k].lo) << "k=" << k;
    EXPECT_EQ(sl2[k], levels[k].hi) << "k=" << k;
    EXPECT_NEAR(psi_sorted[k], levels[k].threshold, 1e-13 * levels[k].threshold) << "k=" << k;
  }
  release_tables();
}

TEST(Levels, EvenAndOddExamples) {
  expect_levels(10, 3,
                {{3, 3, 1. / 120}, {3, 4, 1. / 30}, {2, 4, 1. / 15}, {2, 5, 1. / 6}, {1, 5, 3. / 10},
                 {0, 5, 1}});
  expect_levels(9, 4, {{4, 4, 1. / 126}, {3, 4, 1. / 21}, {2, 4, 1. / 6}, {1, 4, 4. / 9}, {0, 4, 1}});
}

TEST(Levels, EqualEndsDropTheLowerEnd) {
  // n = 0, odd N: psi is 1 everywhere, so every step drops the lower end
  // and each level takes its threshold from there.
  expect_levels(7, 0, {{3, 3, 1}, {2, 3, 1}, {1, 3, 1}, {0, 3, 1}});
  // n = 0, even N: psi[N/2] = 2 is the larger end of level 2, so level 1
  // drops the upper end; the top level's threshold stays psi[0] = 1.
  expect_levels(6, 0, {{2, 2, 1}, {1, 2, 1}, {1, 3, 2}, {0, 3, 1}});
}

// The new supports of levels 0..k, in walk order, are the supports of
// level k's interval and its mirror, each exactly once.
TEST(Levels, NewSupportsAddUpToEachLevelOnce) {
  const std::vector<std::pair<int, int>> cases = {{10, 3}, {9, 4}, {7, 0}, {6, 0},
                                                  {1, 1},  {2, 1}, {40, 13}};
  for (const auto& [Nv, nv] : cases) {
    setup_tables(Nv, nv);
    std::vector<int> visits((size_t)N + 1, 0);
    for (int k = 0; k <= N_over_2; k++) {
      int xs[2] = {-1, -1};
      const int n_xs = level_new_supports(k, xs);
      ASSERT_TRUE(n_xs == 1 || n_xs == 2) << "N=" << Nv << " k=" << k;
      if (n_xs == 2) {
        EXPECT_EQ(xs[1], N - xs[0]) << "N=" << Nv << " k=" << k;
      }
      for (int i = 0; i < n_xs; i++) visits[(size_t)xs[i]]++;
      for (int x = 0; x <= N; x++) {
        const bool in_level = (x >= sl1[k] && x <= sl2[k]) || (N - x >= sl1[k] && N - x <= sl2[k]);
        EXPECT_EQ(visits[(size_t)x], in_level ? 1 : 0) << "N=" << Nv << " k=" << k << " x=" << x;
      }
    }
    release_tables();
  }
}

// A permutation's end: the five report lines, and the smallest support
// used so far taken from the stop level.
TEST(ReportPermutation, FiveLinesAndTheSmallestSupport) {
  setup_tables(10, 3, 2);
  min_pval[1] = 0.0125;
  min_support_across_permutations = 3;
  EXPECT_EQ(capture_stdout([] { report_permutation(1, 2, 1.5, 0.25, 0.125, 1.0); }),
            "Permutation=1 \t Minimum P-value=1.250000e-02 \t Threshold_index = 2 \t Minimum Support=2\n"
            "Total time elapsed in permutation 1: 1.500000 (s).\n"
            "Mining time in permutation 1: 0.250000 (s).\n"
            "File I/O time in permutation 1: 0.125000 (s).\n"
            "Time computing cell-counts and P-values in permutation 1: 1.000000 (s).\n");
  EXPECT_EQ(min_support_across_permutations, 2);
  capture_stdout([] { report_permutation(0, 4, 0, 0, 0, 0); });
  EXPECT_EQ(min_support_across_permutations, 1);
  capture_stdout([] { report_permutation(0, 0, 0, 0, 0, 0); });
  EXPECT_EQ(min_support_across_permutations, 1);
  release_tables();
}

TEST(CorrectedThreshold, CutTiesAndBoundaryCases) {
  struct Case {
    const char* what;
    std::vector<double> sorted;
    double alpha;
    double t;
    int c;
  };
  std::vector<double> twenty(20);
  for (int j = 0; j < 20; j++) twenty[j] = 0.001 * (j + 1);
  std::vector<double> hundred(100);
  for (int j = 0; j < 100; j++) hundred[j] = 0.001 * (j + 1);
  const std::vector<Case> cases = {
      {"tie at the cut walks down", {0.001, 0.002, 0.004, 0.004, 0.01, 0.02, 0.03, 0.04, 0.05, 0.06}, 0.3, 0.002, 2},
      {"no tie", twenty, 0.05, 0.001, 1},
      {"J x alpha just below an integer", hundred, 0.29, 0.028, 28},
      {"a = 0", {0.1, 0.2, 0.3}, 0.2, 0.0, 0},
      {"alpha not positive", {0.1, 0.2, 0.3}, -1.0, 0.0, 0},
      {"alpha NaN", {0.1, 0.2, 0.3}, std::nan(""), 0.0, 0},
      {"a = J", {0.1, 0.2, 0.3}, 1.0, 0.3, 3},
      {"a > J", {0.1, 0.2, 0.3}, 1e12, 0.3, 3},
      {"every entry up to the cut tied", {0.5, 0.5, 0.5, 0.9}, 0.5, 0.0, 0},
      {"tie reaching the first entry", {0.5, 0.5, 0.5, 0.9}, 0.25, 0.0, 0},
      {"tie below the cut only", {0.1, 0.5, 0.5, 0.9}, 0.75, 0.5, 3},
  };
  for (const auto& c : cases) {
    double t = -1;
    int cnt = -1;
    corrected_threshold(c.sorted.data(), (int)c.sorted.size(), c.alpha, &t, &cnt);
    EXPECT_DOUBLE_EQ(t, c.t) << c.what;
    EXPECT_EQ(cnt, c.c) << c.what;
  }
}

TEST(AdjustedPvalue, ShareOfMinimaAtOrBelowThePvalue) {
  // Seven sorted minima, two of them 0 (below the smallest double).
  const std::vector<double> mins = {0, 0, 1e-300, 2e-5, 2e-5, 0.01, 1};
  const struct {
    double p;
    int at_or_below;
  } cases[] = {
      {0, 2},                 // a p-value of 0 counts the minima that are 0
      {4.9e-324, 2},          // the smallest double is above them
      {1e-300, 3},            // a minimum equal to p counts
      {std::nextafter(2e-5, 0.0), 3},  // compared as doubles, to the last bit
      {2e-5, 5},              // ties count together
      {0.5, 6},
      {1, 7},
  };
  for (const auto& c : cases)
    EXPECT_EQ(adjusted_pvalue(mins.data(), 7, c.p), c.at_or_below / 7.0) << c.p;
  EXPECT_EQ(adjusted_pvalue(mins.data(), 0, 0.5), 1.0) << "no minima";

  // At most the FWER at the corrected threshold for every p up to it (a
  // threshold of 0 lists no itemset).
  std::mt19937 gen(3);
  for (int round = 0; round < 200; round++) {
    const int J = 1 + (int)(gen() % 60);
    std::vector<double> m(J);
    for (double& v : m) v = gen() % 4 == 0 ? 0.0 : std::pow(10.0, -(double)(gen() % 12));
    std::sort(m.begin(), m.end());
    const double alpha = (double)(gen() % 100) / 100;
    double t;
    int count;
    corrected_threshold(m.data(), J, alpha, &t, &count);
    for (double p : m) {
      if (t > 0 && p <= t) {
        EXPECT_LE(adjusted_pvalue(m.data(), J, p), (double)count / J);
      }
    }
  }
}

TEST(WyEnd, SortsMinimaAndPrintsResultsBlock) {
  setup_tables(9, 4, 10, 0.3);
  const double mins[10] = {0.06, 0.004, 0.01, 0.001, 0.05, 0.004, 0.02, 0.002, 0.04, 0.03};
  for (int j = 0; j < 10; j++) min_pval[j] = mins[j];
  min_support_across_permutations = 3;
  EXPECT_EQ(release_tables(),
            "\nRESULTS\n"
            "\t Corrected significance threshold: 2.000000e-03\n"
            "\t FWER at corrected significance threshold: 2.000000e-01\n"
            "\t Minimum support used across all permutations: 3\n"
            "\nMINIMUM P-VALS (10 PERMUTATIONS)\n"
            "1.000000e-03,2.000000e-03,4.000000e-03,4.000000e-03,1.000000e-02,2.000000e-02,"
            "3.000000e-02,4.000000e-02,5.000000e-02,6.000000e-02\n");
}

TEST(WyEnd, NoCutOneAndZeroPermutations) {
  setup_tables(9, 4, 20, 0.05);
  for (int j = 0; j < 20; j++) min_pval[j] = 0.5 - 0.01 * j;
  std::string out = release_tables();
  EXPECT_NE(out.find("\t Corrected significance threshold: 3.100000e-01\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\t FWER at corrected significance threshold: 5.000000e-02\n"), std::string::npos);

  setup_tables(9, 4, 1, 0.05);
  min_pval[0] = 0.25;
  out = release_tables();
  EXPECT_NE(out.find("\t Minimum support used across all permutations: 9\n"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("\nMINIMUM P-VALS (1 PERMUTATIONS)\n2.500000e-01\n")) << out;

  setup_tables(9, 4, 0, 0.05);
  EXPECT_EQ(release_tables(),
            "\nRESULTS\n"
            "\t Corrected significance threshold: 0.000000e+00\n"
            "\t FWER at corrected significance threshold: 0.000000e+00\n"
            "\t Minimum support used across all permutations: 9\n"
            "\nMINIMUM P-VALS (0 PERMUTATIONS)\n\n");
}

TEST(DoubleComp, SortsMinimaAscending) {
  // As the minima are sorted: p-values one ulp apart, ties, 0, 1 and the
  // smallest subnormal, shuffled, come out in ascending order.
  const std::vector<double> sorted = {0.0, std::numeric_limits<double>::denorm_min(), 1e-300, 2e-300, 1e-10,
                                      0.25, std::nextafter(0.25, 1.0), 0.5, 0.5, 0.5, std::nextafter(0.5, 1.0),
                                      0.75, 1.0};
  std::vector<double> values = sorted;
  std::mt19937 rng(3);
  for (int round = 0; round < 20; round++) {
    std::shuffle(values.begin(), values.end(), rng);
    qsort(values.data(), values.size(), sizeof(double), doublecomp);
    EXPECT_EQ(values, sorted) << "round " << round;
  }
}

// processItemsets over a hand-filled store of N = 9 transactions.
class ProcessItemsets : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_tables(9, 4);
    init_frequent_patterns("unused.tmp", "unused.dat");
    labels = (unsigned char*)calloc(9, 1);
    labels_perm = (unsigned char*)calloc(9, 1);
    for (int t : {0, 2, 4, 6}) labels_perm[t] = 1;
    // Support 4: {0,2,4,6} (all positive) and {1,3,5,7} (none positive),
    // in one block as the loader lays them out.
    static int block4[8] = {0, 2, 4, 6, 1, 3, 5, 7};
    static int* lists4[2] = {block4, block4 + 4};
    trans_per_frq[4] = lists4;
    frq_cnt[4] = 2;
    frq_queried_lcm[4] = 1;
    frq_queried_lcm[5] = 1;  // queried, no patterns
    for (int x = 0; x <= 9; x++) flag_frq_examined[x] = 0;
  }
  void TearDown() override {
    trans_per_frq[4] = nullptr;  // static fixture storage
    end_frequent_patterns();
    free(labels);
    free(labels_perm);
    labels = labels_perm = nullptr;
    release_tables();
  }
};

TEST_F(ProcessItemsets, MinimumOverPatternsThenMinusOneOnSecondVisit) {
  double m = processItemsets(4);
  EXPECT_NEAR(m, 1. / 126, 1e-15);
  EXPECT_EQ(n_cellcounts_computed, 2);
  EXPECT_EQ(effective_total_dataset_frq, 8);
  // a = 4 and a = 0 at support 4.
  EXPECT_EQ(n_pvalues_computed, 2);

  EXPECT_EQ(processItemsets(4), -1.0);
  EXPECT_EQ(n_cellcounts_computed, 2);
  EXPECT_EQ(effective_total_dataset_frq, 8);
}

TEST_F(ProcessItemsets, QueriedSupportWithoutPatternsGivesOne) {
  EXPECT_EQ(processItemsets(5), 1.0);
  EXPECT_EQ(flag_frq_examined[5], 1);
  EXPECT_EQ(n_cellcounts_computed, 0);
  EXPECT_EQ(effective_total_dataset_frq, 0);
  EXPECT_EQ(n_pvalue_rows_cache, 0);
}

TEST(CellCount, EveryListLengthAgainstASimpleSum) {
  // The unrolled count must agree with a plain sum for every length,
  // including the tail of the unrolled loop.
  setup_tables(23, 9);  // the 9 positives drawn below
  init_frequent_patterns("unused.tmp", "unused.dat");
  labels = (unsigned char*)calloc(23, 1);
  labels_perm = (unsigned char*)calloc(23, 1);
  for (int t = 0; t < 23; t++) labels_perm[t] = (unsigned char)((t * 7 + 3) % 5 < 2);
  std::vector<std::vector<int>> blocks(24);
  std::vector<std::vector<int*>> ptrs(24);
  for (int x = 1; x <= 23; x++) {
    for (int t = 0; t < x; t++) blocks[x].push_back((t * 5 + x) % 23);
    ptrs[x].push_back(blocks[x].data());
    trans_per_frq[x] = ptrs[x].data();
    frq_cnt[x] = 1;
    frq_queried_lcm[x] = 1;
  }
  frq_queried_lcm[0] = 1;
  for (int x = 0; x <= 23; x++) flag_frq_examined[x] = 0;
  for (int x = 1; x <= 23; x++) {
    int a = 0;
    for (int t : blocks[x]) a += labels_perm[t];
    EXPECT_EQ(processItemsets(x), std::min(1.0, fisher_pval(a, x))) << "x=" << x;
    trans_per_frq[x] = nullptr;
  }
  end_frequent_patterns();
  free(labels);
  free(labels_perm);
  labels = labels_perm = nullptr;
  release_tables();
}

}  // namespace
