#include "count_kernels.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace permsig {

namespace {

static_assert(kRowBytes == 32, "the counting kernels handle rows of one 32-byte vector");

// Bytes are summed 255 transactions at a time, so that no byte can wrap,
// and within that 15 at a time in the 4-bit fields of the rows, so that no
// field can carry; the wide kernels then widen the bytes into 32-bit sums.
// The kernels start on a cache line, so that where their loops fall does
// not depend on the code the linker puts before them.
constexpr int kFieldMax = 15;

template <class Index>
__attribute__((aligned(64))) void count_bytes_sse2(const Index* idx, int x, const uint8_t* rows,
                                                   uint8_t* sums) {
  const __m128i low = _mm_set1_epi8(0x0F);
  __m128i lo0 = _mm_setzero_si128(), lo1 = lo0, hi0 = lo0, hi1 = lo0;
  for (int base = 0; base < x; base += kFieldMax) {
    const int end = std::min(x, base + kFieldMax);
    __m128i f0 = _mm_setzero_si128(), f1 = f0;
    for (int i = base; i < end; i++) {
      const __m128i* r = reinterpret_cast<const __m128i*>(rows + (size_t)idx[i] * kRowBytes);
      f0 = _mm_add_epi8(f0, _mm_load_si128(r));
      f1 = _mm_add_epi8(f1, _mm_load_si128(r + 1));
    }
    lo0 = _mm_add_epi8(lo0, _mm_and_si128(f0, low));
    lo1 = _mm_add_epi8(lo1, _mm_and_si128(f1, low));
    hi0 = _mm_add_epi8(hi0, _mm_and_si128(_mm_srli_epi16(f0, 4), low));
    hi1 = _mm_add_epi8(hi1, _mm_and_si128(_mm_srli_epi16(f1, 4), low));
  }
  __m128i* out = reinterpret_cast<__m128i*>(sums);
  _mm_store_si128(out, lo0);
  _mm_store_si128(out + 1, lo1);
  _mm_store_si128(out + 2, hi0);
  _mm_store_si128(out + 3, hi1);
}

template <class Index>
__attribute__((target("avx2"), aligned(64))) void count_bytes_avx2(const Index* idx, int x,
                                                                  const uint8_t* rows,
                                                                  uint8_t* sums) {
  const __m256i low = _mm256_set1_epi8(0x0F);
  __m256i lo = _mm256_setzero_si256(), hi = lo;
  for (int base = 0; base < x; base += kFieldMax) {
    const int end = std::min(x, base + kFieldMax);
    // Two sets of partial sums keep more loads in flight; together they
    // hold at most kFieldMax per field.
    __m256i f = _mm256_setzero_si256(), g = f;
    int i = base;
    for (; i + 2 <= end; i += 2) {
      f = _mm256_add_epi8(f, _mm256_load_si256(reinterpret_cast<const __m256i*>(
                                 rows + (size_t)idx[i] * kRowBytes)));
      g = _mm256_add_epi8(g, _mm256_load_si256(reinterpret_cast<const __m256i*>(
                                 rows + (size_t)idx[i + 1] * kRowBytes)));
    }
    if (i < end)
      f = _mm256_add_epi8(f, _mm256_load_si256(reinterpret_cast<const __m256i*>(
                                 rows + (size_t)idx[i] * kRowBytes)));
    f = _mm256_add_epi8(f, g);
    lo = _mm256_add_epi8(lo, _mm256_and_si256(f, low));
    hi = _mm256_add_epi8(hi, _mm256_and_si256(_mm256_srli_epi16(f, 4), low));
  }
  __m256i* out = reinterpret_cast<__m256i*>(sums);
  _mm256_store_si256(out, lo);
  _mm256_store_si256(out + 1, hi);
}

// Four lanes' counts as 32-bit indices.
__attribute__((target("avx2"))) inline __m128i four_counts(const uint8_t* sums) {
  int32_t w;
  memcpy(&w, sums, 4);
  return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(w));
}
__attribute__((target("avx2"))) inline __m128i four_counts(const uint32_t* sums) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums));
}

// Four lanes per gather of the cached p-values. Another thread may be
// writing entries of the row: a gather reads each entry with one aligned
// 8-byte load, as the relaxed atomic loads of the tail do.
template <class Count>
__attribute__((target("avx2"), aligned(64))) bool min_pvals_avx2(const Count* sums, int n,
                                                                const double* row, int lo,
                                                                const double* cur, double* next) {
  const __m128i vlo = _mm_set1_epi32(lo);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  __m256d negative = zero;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i a = _mm_sub_epi32(four_counts(sums + i), vlo);
    // The masked form: the plain one leaves its source undefined.
    const __m256d p = _mm256_mask_i32gather_pd(zero, row, a, all, 8);
    negative = _mm256_or_pd(negative, _mm256_cmp_pd(p, zero, _CMP_LT_OQ));
    // min_pd(p, c) is p < c ? p : c, as the scalar minimum.
    _mm256_storeu_pd(next + i, _mm256_min_pd(p, _mm256_loadu_pd(cur + i)));
  }
  bool missing = _mm256_movemask_pd(negative) != 0;
  for (; i < n; i++) {
    const double p =
        std::atomic_ref<const double>(row[(int)sums[i] - lo]).load(std::memory_order_relaxed);
    missing |= p < 0;
    next[i] = p < cur[i] ? p : cur[i];
  }
  return missing;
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

CountKernels choose_count_kernels(bool avx2) {
  CountKernels k;
  if (avx2 && has_avx2()) {
    k.bytes = count_bytes_avx2<int>;
    k.wide = count_wide<int, count_bytes_avx2<int>>;
    k.bytes16 = count_bytes_avx2<uint16_t>;
    k.wide16 = count_wide<uint16_t, count_bytes_avx2<uint16_t>>;
    k.min_bytes = min_pvals_avx2<uint8_t>;
    k.min_wide = min_pvals_avx2<uint32_t>;
  } else {
    k.bytes = count_bytes_sse2<int>;
    k.wide = count_wide<int, count_bytes_sse2<int>>;
    k.bytes16 = count_bytes_sse2<uint16_t>;
    k.wide16 = count_wide<uint16_t, count_bytes_sse2<uint16_t>>;
  }
  return k;
}

}  // namespace permsig
