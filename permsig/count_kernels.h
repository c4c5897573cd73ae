// The counting kernels of the batch search (batch_search.h): the positive
// labels of a transaction list under every permutation of a batch at once.
// The labels of a batch are N rows of kBatch bytes (byte l of row t: the
// label of transaction t in the batch's permutation l), 64-byte aligned.
#pragma once

#include <cstdint>

namespace permsig {

// The permutations of a batch.
constexpr int kBatch = 64;

// sums[l] = sum of rows[t * kBatch + l] over the x indices t of idx, for
// l = 0 .. kBatch - 1: bytes, for lists of at most 255 transactions, so
// that no byte can wrap. sums is 64-byte aligned.
template <class Index>
using ByteKernel = void (*)(const Index* idx, int x, const uint8_t* rows, uint8_t* sums);
// The same sums for a list of any length, as 32-bit counts into acc.
template <class Index>
using CountKernel = void (*)(const Index* idx, int x, const uint8_t* rows, uint32_t* acc);

// Kernels over lists of int indices and over the same lists as 16-bit
// indices (half the bytes read from the store, for N <= 65536).
struct CountKernels {
  CountKernel<int> wide = nullptr;
  ByteKernel<int> bytes = nullptr;
  CountKernel<uint16_t> wide16 = nullptr;
  ByteKernel<uint16_t> bytes16 = nullptr;
};

// The kernels for this CPU: AVX2 where it has it, else SSE2.
CountKernels choose_count_kernels();

}  // namespace permsig
