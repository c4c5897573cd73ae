// The counting kernels of the batch search (batch_search.h): the positive
// labels of a transaction list under every permutation of a batch, or of
// the two batches of a pass, at once. The labels of a batch are kRowBytes
// bytes per transaction, one 4-bit field per permutation: byte j holds the
// label (0 or 1) of the transaction in the batch's permutation j in its low
// half and in permutation j + kRowBytes in its high half. A pass of one
// batch has N rows of those kRowBytes bytes: half a cache line per
// transaction keeps twice the rows in the caches, and one vector load
// counts 32 lanes of a transaction. A pass of two batches has rows of the
// two side by side, a cache line per transaction: one pass over a list
// counts 128 lanes, so the store is read once per 128 permutations. Lane
// L of a pass is lane L % kBatch of its batch L / kBatch. The fields are
// summed 15 transactions at a time, so that none can carry into its
// neighbour. The rows are 64-byte aligned.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace permsig {

// The permutations of a batch.
constexpr int kBatch = 64;
// Bytes of a batch's labels of one transaction.
constexpr int kRowBytes = kBatch / 2;
// The batches of a pass at most, and its lanes.
constexpr int kPassBatches = 2;
constexpr int kPassLanes = kPassBatches * kBatch;

// sums[l] = the sum of the labels of lane l over the x transactions of
// idx, for the lanes l of a pass (kBatch per batch of its rows): bytes, for
// lists of at most 255 transactions, so that no byte can wrap. sums is
// 64-byte aligned.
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

// Over a group of n_lists lists at once (their sums kPassLanes apart, 64-byte
// aligned), where the row's p-values of counts lo_count .. hi_count are all
// cached and rise, then fall: over any counts in that range the smallest
// p-value is that of the smallest or of the largest count. When every
// count of the lanes live[0 .. n_live - 1] (rising) lies in the range:
// cur[i] = the smaller of cur[i] and those two p-values of lane live[i]'s
// counts, and true (two look-ups per lane for the group, not one per
// list); else false, cur unchanged.
template <class Count>
using GroupMinKernel = bool (*)(const Count* sums, int n_lists, const int* live, int n_live,
                                const double* row, int lo, int lo_count, int hi_count,
                                double* cur);

// A range L .. R of entries of a row of p-values that are all cached and
// rise up to an entry P, then fall: the range a GroupMinKernel may use.
// Entries never change once cached, so a range only grows, by whichever
// thread holds `busy`; readers take L and R from `bounds` (L << 32 |
// (R + 1), read by range_bounds). All zero is the empty range, so a table
// of them starts zeroed. The fields are accessed as atomics.
struct CachedRange {
  uint64_t bounds;
  bool busy;
  int peak;  // P, under busy
};

// Grows c over the entries of `row` (width of them, negative where not
// cached, read as acquiring atomic loads) cached since, from entry `start`
// when it is empty; does nothing when another thread is at it.
void grow_range(CachedRange& c, const double* row, int width, int start);

// The range of c into *L and *R: false when it is empty.
inline bool range_bounds(CachedRange& c, int* L, int* R) {
  const uint64_t b = std::atomic_ref<uint64_t>(c.bounds).load(std::memory_order_acquire);
  *L = (int)(b >> 32);
  *R = (int)(uint32_t)b - 1;
  return *L <= *R;
}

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
  GroupMinKernel<uint8_t> group_min_bytes = nullptr;
  GroupMinKernel<uint32_t> group_min_wide = nullptr;
};

// The kernels for this CPU over rows of `batches` batches (1 or 2): AVX2
// where it has it (and avx2 is true), else SSE2.
CountKernels choose_count_kernels(bool avx2 = true, int batches = 1);

// Where the label of lane l of transaction t lies in rows of `batches`
// batches: the byte and the shift of its field.
inline uint8_t* label_byte(uint8_t* rows, int t, int l, int batches = 1) {
  return rows + ((size_t)t * batches + (size_t)(l / kBatch)) * kRowBytes + l % kRowBytes;
}
inline int label_shift(int l) { return l % kBatch < kRowBytes ? 0 : 4; }

}  // namespace permsig
