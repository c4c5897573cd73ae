// The counting kernels, AVX2 and SSE2, over int and 16-bit indices and rows of
// one batch or two, against plain sums of the labels: lists around the lengths
// where the 4-bit fields (15) and the byte sums (255) are flushed, every lane
// set in some transactions, and lanes whose every label is 1 (the largest sums);
// and the minima of cached p-values against the scalar loop.
#include <gtest/gtest.h>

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
        const bool one = in_batch == 0 || in_batch == kBatch - 1 || (int)(gen() % (unsigned)lanes) < l;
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

}  // namespace
