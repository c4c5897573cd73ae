// The counting kernels, AVX2 and SSE2, over int and 16-bit indices and rows of
// one batch or two, against plain sums of the labels: lists around the lengths
// where the 4-bit fields (15) and the byte sums (255) are flushed, every lane
// set in some transactions, and lanes whose every label is 1 (the largest sums);
// and the minima of cached p-values against the scalar loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "count_kernels.h"

using namespace permsig;

namespace {

// Rows of `batches` batches (count_kernels.h) for n transactions.
struct Rows {
  Rows(int n, int batches)
      : n(n), batches(batches),
        p(static_cast<uint8_t*>(aligned_alloc(64, (size_t)n * batches * kRowBytes))) {
    for (size_t i = 0; i < (size_t)n * batches * kRowBytes; i++) p[i] = 0;
  }
  ~Rows() { free(p); }
  void set(int t, int l) { *label_byte(p, t, l, batches) |= (uint8_t)(1 << label_shift(l)); }
  int n, batches;
  uint8_t* p;
};

// Rows of one batch, and of the two batches of a pass side by side.
TEST(PermsigCountKernels, SumsEqualPlainSumsOfTheLabels) {
  const int n = 3000;
  for (int batches : {1, kPassBatches}) {
    const int lanes = batches * kBatch;
    Rows rows(n, batches);
    std::mt19937 gen(7);
    std::vector<std::vector<int>> label(n, std::vector<int>(lanes));
    for (int t = 0; t < n; t++)
      for (int l = 0; l < lanes; l++) {
        // The first and last lane of each batch always 1; the others by
        // lane-dependent densities.
        const int in_batch = l % kBatch;
        const bool one =
            in_batch == 0 || in_batch == kBatch - 1 || (int)(gen() % (unsigned)lanes) < l;
        label[t][l] = one;
        if (one) rows.set(t, l);
      }
    for (bool avx2 : {true, false}) {
      const CountKernels k = choose_count_kernels(avx2, batches);
      for (int x : {0, 1, 2, 14, 15, 16, 17, 31, 254, 255, 256, 1000, 2999}) {
        std::vector<int> idx;
        for (int i = 0; i < x; i++) idx.push_back((int)(gen() % n));
        const std::vector<uint16_t> idx16(idx.begin(), idx.end());
        std::vector<uint32_t> want(lanes, 0);
        for (int t : idx)
          for (int l = 0; l < lanes; l++) want[l] += (uint32_t)label[t][l];
        alignas(64) uint32_t wide[kPassLanes], wide16[kPassLanes];
        k.wide(idx.data(), x, rows.p, wide);
        k.wide16(idx16.data(), x, rows.p, wide16);
        alignas(64) uint8_t bytes[kPassLanes], bytes16[kPassLanes];
        if (x <= 255) {
          k.bytes(idx.data(), x, rows.p, bytes);
          k.bytes16(idx16.data(), x, rows.p, bytes16);
        }
        for (int l = 0; l < lanes; l++) {
          SCOPED_TRACE(testing::Message() << (avx2 ? "avx2" : "sse2") << ", " << batches
                                          << " batches, x " << x << ", lane " << l);
          EXPECT_EQ(wide[l], want[l]);
          EXPECT_EQ(wide16[l], want[l]);
          if (x <= 255) {
            EXPECT_EQ(bytes[l], want[l]);
            EXPECT_EQ(bytes16[l], want[l]);
          }
        }
      }
    }
  }
}

// The minima kernels against the scalar minimum: lane counts whose
// p-values are below, equal to and above the minima so far, a tail of
// fewer than four lanes, and p-values not computed yet (negative) in one
// lane only.
template <class Count>
void expect_min_kernel(MinKernel<Count> kernel) {
  const int lo = 3;
  std::vector<double> row(300);
  for (size_t a = 0; a < row.size(); a++) row[a] = 1.0 / (double)(a + 1);
  std::mt19937 gen(11);
  for (int n : {0, 1, 3, 4, 5, 63, 64}) {
    for (int negative_lane : {-1, 0, n - 1}) {
      alignas(64) Count sums[kBatch];
      double cur[kBatch], next[kBatch];
      for (int i = 0; i < kBatch; i++) {
        sums[i] = (Count)(lo + gen() % 250);
        cur[i] = i % 3 == 0 ? row[sums[i] - lo] : 1.0 / (double)(gen() % 300 + 1);
      }
      std::vector<double> r = row;
      if (negative_lane >= 0 && n > 0) r[sums[negative_lane] - lo] = -1;
      bool want_missing = false;
      double want[kBatch];
      for (int i = 0; i < n; i++) {
        const double p = r[sums[i] - lo];
        want_missing |= p < 0;
        want[i] = p < cur[i] ? p : cur[i];
      }
      EXPECT_EQ(kernel(sums, n, r.data(), lo, cur, next), want_missing) << "n " << n;
      for (int i = 0; i < n; i++) EXPECT_EQ(next[i], want[i]) << "n " << n << ", lane " << i;
    }
  }
}

TEST(PermsigCountKernels, MinimaOfCachedPValuesEqualTheScalarMinima) {
  const CountKernels k = choose_count_kernels();
  if (!k.min_bytes) GTEST_SKIP() << "no AVX2";
  expect_min_kernel<uint8_t>(k.min_bytes);
  expect_min_kernel<uint32_t>(k.min_wide);
}

// The range a group may use: the cached entries around the start that
// rise, then fall; it stops before an entry not cached and before an entry
// that rises again after a fall (on either side), and grows once more
// entries are cached.
TEST(PermsigCountKernels, CachedRangeHoldsOnlyCachedEntriesThatRiseThenFall) {
  struct Case {
    const char* what;
    std::vector<double> row;  // -1: not cached
    int start, L, R;          // L > R: empty
  };
  const std::vector<Case> cases = {
      {"rise and fall", {0.1, 0.2, 0.4, 0.5, 0.3, 0.1}, 2, 0, 5},
      {"peak right of the start", {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}, 1, 0, 5},
      {"peak left of the start", {0.6, 0.5, 0.4, 0.3}, 2, 0, 3},
      {"plateaus", {0.2, 0.2, 0.5, 0.5, 0.5, 0.1, 0.1}, 3, 0, 6},
      {"not cached on both sides", {-1, 0.2, 0.4, 0.3, -1, 0.1}, 2, 1, 3},
      {"rises again on the right", {0.1, 0.4, 0.3, 0.35, 0.2}, 1, 0, 2},
      {"falls again on the left", {0.3, 0.2, 0.4, 0.5, 0.1}, 3, 1, 4},
      {"start not cached", {0.1, -1, 0.3}, 1, 1, 0},
  };
  for (const Case& c : cases) {
    CachedRange range{};  // all zero: empty
    grow_range(range, c.row.data(), (int)c.row.size(), c.start);
    int L, R;
    if (c.L > c.R)
      EXPECT_FALSE(range_bounds(range, &L, &R)) << c.what << ": " << L << " .. " << R;
    else
      EXPECT_TRUE(range_bounds(range, &L, &R) && L == c.L && R == c.R)
          << c.what << ": " << L << " .. " << R;
  }
  // Grows as entries are cached, from where it stood.
  std::vector<double> row = {-1, 0.2, 0.4, -1, 0.1};
  CachedRange range{};
  int L, R;
  grow_range(range, row.data(), 5, 2);
  EXPECT_TRUE(range_bounds(range, &L, &R) && L == 1 && R == 2) << L << " .. " << R;
  row[3] = 0.3;
  row[0] = 0.1;
  grow_range(range, row.data(), 5, 2);
  EXPECT_TRUE(range_bounds(range, &L, &R) && L == 0 && R == 4) << L << " .. " << R;
}

// The group minima against the minimum over each list: a row that rises,
// then falls (with a plateau), groups of 1 .. 8 lists of up to 128 lanes,
// all lanes live or every third, counts all inside the range, one count of
// one live lane just outside it below or above (no change, false), and
// lanes not live with counts far outside (ignored).
template <class Count>
void expect_group_kernel(GroupMinKernel<Count> kernel) {
  const int lo = 2, width = 200, peak = 120;
  std::vector<double> row((size_t)width);
  for (int i = 0; i < width; i++)
    row[(size_t)i] = i <= peak ? 0.5 * (i + 1) / (peak + 1) : 0.5 * (width - i) / (width - peak);
  row[peak - 1] = row[peak];  // a plateau at the top
  const int lo_count = lo + 30, hi_count = lo + 190;
  std::mt19937 gen(13);
  for (int n : {1, 3, 4, 31, 32, 33, 64, 100, 128})
    for (int step : {1, 3})
      for (int lists : {1, 2, 7, 8})
        for (int outside : {0, -1, +1}) {
          std::vector<int> live;
          for (int l = step - 1; l < n; l += step) live.push_back(l);
          if (live.empty()) continue;
          alignas(64) Count sums[8][kPassLanes];
          for (int k = 0; k < lists; k++)
            for (int i = 0; i < kPassLanes; i++) sums[k][i] = (Count)250;
          for (int k = 0; k < lists; k++)
            for (int l : live)
              sums[k][l] = (Count)(lo_count + (int)(gen() % (unsigned)(hi_count - lo_count + 1)));
          const int lane = live[gen() % live.size()], list = (int)(gen() % (unsigned)lists);
          if (outside) sums[list][lane] = (Count)(outside < 0 ? lo_count - 1 : hi_count + 1);
          const int n_live = (int)live.size();
          double cur[kPassLanes], want[kPassLanes];
          for (int i = 0; i < n_live; i++) cur[i] = want[i] = i % 5 == 0 ? 1e-3 : 1.0;
          for (int k = 0; k < lists; k++)
            for (int i = 0; i < n_live; i++)
              want[i] = std::min(want[i], row[(size_t)(sums[k][live[(size_t)i]] - lo)]);
          const bool got =
              kernel(sums[0], lists, live.data(), n_live, row.data(), lo, lo_count, hi_count, cur);
          SCOPED_TRACE(testing::Message() << "n " << n << ", step " << step << ", lists " << lists
                                          << ", outside " << outside);
          EXPECT_EQ(got, outside == 0);
          for (int i = 0; i < n_live; i++)
            EXPECT_EQ(cur[i], outside == 0 ? want[i] : (i % 5 == 0 ? 1e-3 : 1.0)) << i;
        }
}

TEST(PermsigCountKernels, GroupMinimaEqualTheMinimaOverEachList) {
  const CountKernels k = choose_count_kernels(true, kPassBatches);
  if (!k.group_min_bytes) GTEST_SKIP() << "no AVX2";
  expect_group_kernel<uint8_t>(k.group_min_bytes);
  expect_group_kernel<uint32_t>(k.group_min_wide);
}

}  // namespace
