#include "count_kernels.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace permsig {

namespace {

static_assert(kBatch % 32 == 0, "the counting kernels handle rows of whole 32-byte vectors");

// Bytes are summed 255 transactions at a time, so that no byte can wrap;
// the wide kernels then widen the bytes into 32-bit sums. The kernels
// start on a cache line, so that where their loops fall does not depend
// on the code the linker puts before them.
constexpr int kVec16 = kBatch / 16;  // SSE2 vectors per row
constexpr int kVec32 = kBatch / 32;  // AVX2 vectors per row

template <class Index>
__attribute__((aligned(64))) void count_bytes_sse2(const Index* idx, int x, const uint8_t* rows,
                                                   uint8_t* sums) {
  __m128i s[kVec16];
  for (int v = 0; v < kVec16; v++) s[v] = _mm_setzero_si128();
  for (int i = 0; i < x; i++) {
    const __m128i* r = reinterpret_cast<const __m128i*>(rows + (size_t)idx[i] * kBatch);
    for (int v = 0; v < kVec16; v++) s[v] = _mm_add_epi8(s[v], _mm_load_si128(r + v));
  }
  __m128i* out = reinterpret_cast<__m128i*>(sums);
  for (int v = 0; v < kVec16; v++) _mm_store_si128(out + v, s[v]);
}

template <class Index>
__attribute__((target("avx2"), aligned(64))) void count_bytes_avx2(const Index* idx, int x,
                                                                  const uint8_t* rows,
                                                                  uint8_t* sums) {
  // Two sets of partial sums keep more loads in flight.
  __m256i s[kVec32], t[kVec32];
  for (int v = 0; v < kVec32; v++) s[v] = t[v] = _mm256_setzero_si256();
  int i = 0;
  for (; i + 2 <= x; i += 2) {
    const __m256i* r = reinterpret_cast<const __m256i*>(rows + (size_t)idx[i] * kBatch);
    const __m256i* q = reinterpret_cast<const __m256i*>(rows + (size_t)idx[i + 1] * kBatch);
    for (int v = 0; v < kVec32; v++) {
      s[v] = _mm256_add_epi8(s[v], _mm256_load_si256(r + v));
      t[v] = _mm256_add_epi8(t[v], _mm256_load_si256(q + v));
    }
  }
  if (i < x) {
    const __m256i* r = reinterpret_cast<const __m256i*>(rows + (size_t)idx[i] * kBatch);
    for (int v = 0; v < kVec32; v++) s[v] = _mm256_add_epi8(s[v], _mm256_load_si256(r + v));
  }
  __m256i* out = reinterpret_cast<__m256i*>(sums);
  for (int v = 0; v < kVec32; v++) _mm256_store_si256(out + v, _mm256_add_epi8(s[v], t[v]));
}

// Any length: the byte kernel over pieces of 255 transactions.
template <class Index, ByteKernel<Index> bytes>
__attribute__((aligned(64))) void count_wide(const Index* idx, int x, const uint8_t* rows,
                                             uint32_t* acc) {
  memset(acc, 0, kBatch * sizeof(uint32_t));
  alignas(64) uint8_t sums[kBatch];
  for (int base = 0; base < x; base += 255) {
    bytes(idx + base, std::min(255, x - base), rows, sums);
    for (int l = 0; l < kBatch; l++) acc[l] += sums[l];
  }
}

bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

}  // namespace

CountKernels choose_count_kernels() {
  CountKernels k;
  if (has_avx2()) {
    k.bytes = count_bytes_avx2<int>;
    k.wide = count_wide<int, count_bytes_avx2<int>>;
    k.bytes16 = count_bytes_avx2<uint16_t>;
    k.wide16 = count_wide<uint16_t, count_bytes_avx2<uint16_t>>;
  } else {
    k.bytes = count_bytes_sse2<int>;
    k.wide = count_wide<int, count_bytes_sse2<int>>;
    k.bytes16 = count_bytes_sse2<uint16_t>;
    k.wide16 = count_wide<uint16_t, count_bytes_sse2<uint16_t>>;
  }
  return k;
}

}  // namespace permsig
