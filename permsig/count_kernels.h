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
using ByteKernel = void (*)(const int* idx, int x, const uint8_t* rows, uint8_t* sums);
// The same sums for a list of any length, as 32-bit counts into acc.
using CountKernel = void (*)(const int* idx, int x, const uint8_t* rows, uint32_t* acc);

struct CountKernels {
  CountKernel wide = nullptr;
  ByteKernel bytes = nullptr;
};

// The kernels for this CPU: AVX2 where it has it, else SSE2.
CountKernels choose_count_kernels();

}  // namespace permsig
