// The counting kernels of the batch search (batch_search.h): the positive
// labels of a transaction list under every permutation of a batch at once.
// The labels of a batch are N rows of kRowBytes bytes, one 4-bit field per
// permutation: byte j of row t holds the label (0 or 1) of transaction t in
// the batch's permutation j in its low half and in permutation
// j + kRowBytes in its high half. Half a cache line per transaction keeps
// twice the rows in the caches, and one vector load counts 32 lanes of a
// transaction; the fields are summed 15 transactions at a time, so that
// none can carry into its neighbour. The rows are 64-byte aligned.
#pragma once

#include <cstddef>
#include <cstdint>

namespace permsig {

// The permutations of a batch.
constexpr int kBatch = 64;
// Bytes of a row of labels.
constexpr int kRowBytes = kBatch / 2;

// sums[l] = the sum of the labels of lane l over the x transactions of
// idx, for l = 0 .. kBatch - 1: bytes, for lists of at most 255 transactions, so
// that no byte can wrap. sums is 64-byte aligned.
template <class Index>
using ByteKernel = void (*)(const Index* idx, int x, const uint8_t* rows, uint8_t* sums);
// The same sums for a list of any length, as 32-bit counts into acc.
template <class Index>
using CountKernel = void (*)(const Index* idx, int x, const uint8_t* rows, uint32_t* acc);

// next[i] = min(row[sums[i] - lo], cur[i]) for i = 0 .. n - 1, the cached
// p-values of the first n lanes' counts and the minima so far; true when
// one of those p-values is negative (not computed yet). row's entries are
// read as relaxed atomic loads would read them.
template <class Count>
using MinKernel = bool (*)(const Count* sums, int n, const double* row, int lo, const double* cur,
                           double* next);

// Kernels over lists of int indices and over the same lists as 16-bit
// indices (half the bytes read from the store, for N <= 65536).
struct CountKernels {
  CountKernel<int> wide = nullptr;
  ByteKernel<int> bytes = nullptr;
  CountKernel<uint16_t> wide16 = nullptr;
  ByteKernel<uint16_t> bytes16 = nullptr;
  // AVX2 only (null without it): the minima over p-values of counts.
  MinKernel<uint8_t> min_bytes = nullptr;
  MinKernel<uint32_t> min_wide = nullptr;
};

// The kernels for this CPU: AVX2 where it has it (and avx2 is true), else
// SSE2.
CountKernels choose_count_kernels(bool avx2 = true);

// Where the label of lane l of transaction t lies in the rows: the byte
// and the shift of its field.
inline uint8_t* label_byte(uint8_t* rows, int t, int l) {
  return rows + (size_t)t * kRowBytes + l % kRowBytes;
}
inline int label_shift(int l) { return l < kRowBytes ? 0 : 4; }

}  // namespace permsig
