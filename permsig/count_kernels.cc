#include "count_kernels.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace permsig {

namespace {

static_assert(kRowBytes == 32, "the counting kernels take a batch's row as one 32-byte vector");
static_assert(kPassBatches == 2, "passes of one or two batches");

// Bytes are summed 255 transactions at a time, so that no byte can wrap,
// and within that 15 at a time in the 4-bit fields of the rows, so that no
// field can carry; the wide kernels then widen the bytes into 32-bit sums.
// The kernels start on a cache line, so that where their loops fall does
// not depend on the code the linker puts before them.
constexpr int kFieldMax = 15;

// Rows of B batches: B * kRowBytes bytes a transaction, B * kBatch sums.
template <class Index, int B>
__attribute__((aligned(64))) void count_bytes_sse2(const Index* idx, int x, const uint8_t* rows,
                                                   uint8_t* sums) {
  constexpr int kVectors = 2 * B;  // of 16 bytes in a row
  const __m128i low = _mm_set1_epi8(0x0F);
  __m128i lo[kVectors], hi[kVectors];
  for (int v = 0; v < kVectors; v++) lo[v] = hi[v] = _mm_setzero_si128();
  for (int base = 0; base < x; base += kFieldMax) {
    const int end = std::min(x, base + kFieldMax);
    __m128i f[kVectors];
    for (int v = 0; v < kVectors; v++) f[v] = _mm_setzero_si128();
    for (int i = base; i < end; i++) {
      const __m128i* r = reinterpret_cast<const __m128i*>(rows + (size_t)idx[i] * (B * kRowBytes));
      for (int v = 0; v < kVectors; v++) f[v] = _mm_add_epi8(f[v], _mm_load_si128(r + v));
    }
    for (int v = 0; v < kVectors; v++) {
      lo[v] = _mm_add_epi8(lo[v], _mm_and_si128(f[v], low));
      hi[v] = _mm_add_epi8(hi[v], _mm_and_si128(_mm_srli_epi16(f[v], 4), low));
    }
  }
  // A batch's 32 bytes hold lanes 0 .. 31 in their low halves and 32 .. 63
  // in their high ones.
  __m128i* out = reinterpret_cast<__m128i*>(sums);
  for (int b = 0; b < B; b++) {
    _mm_store_si128(out + 4 * b, lo[2 * b]);
    _mm_store_si128(out + 4 * b + 1, lo[2 * b + 1]);
    _mm_store_si128(out + 4 * b + 2, hi[2 * b]);
    _mm_store_si128(out + 4 * b + 3, hi[2 * b + 1]);
  }
}

template <class Index, int B>
__attribute__((target("avx2"), aligned(64))) void count_bytes_avx2(const Index* idx, int x,
                                                                  const uint8_t* rows,
                                                                  uint8_t* sums) {
  const __m256i low = _mm256_set1_epi8(0x0F);
  __m256i lo[B], hi[B];
  for (int b = 0; b < B; b++) lo[b] = hi[b] = _mm256_setzero_si256();
  for (int base = 0; base < x; base += kFieldMax) {
    const int end = std::min(x, base + kFieldMax);
    // Two sets of partial sums keep more loads in flight; together they
    // hold at most kFieldMax per field.
    __m256i f[B], g[B];
    for (int b = 0; b < B; b++) f[b] = g[b] = _mm256_setzero_si256();
    int i = base;
    for (; i + 2 <= end; i += 2) {
      const __m256i* r = reinterpret_cast<const __m256i*>(rows + (size_t)idx[i] * (B * kRowBytes));
      const __m256i* q =
          reinterpret_cast<const __m256i*>(rows + (size_t)idx[i + 1] * (B * kRowBytes));
      for (int b = 0; b < B; b++) {
        f[b] = _mm256_add_epi8(f[b], _mm256_load_si256(r + b));
        g[b] = _mm256_add_epi8(g[b], _mm256_load_si256(q + b));
      }
    }
    if (i < end) {
      const __m256i* r = reinterpret_cast<const __m256i*>(rows + (size_t)idx[i] * (B * kRowBytes));
      for (int b = 0; b < B; b++) f[b] = _mm256_add_epi8(f[b], _mm256_load_si256(r + b));
    }
    for (int b = 0; b < B; b++) {
      f[b] = _mm256_add_epi8(f[b], g[b]);
      lo[b] = _mm256_add_epi8(lo[b], _mm256_and_si256(f[b], low));
      hi[b] = _mm256_add_epi8(hi[b], _mm256_and_si256(_mm256_srli_epi16(f[b], 4), low));
    }
  }
  __m256i* out = reinterpret_cast<__m256i*>(sums);
  for (int b = 0; b < B; b++) {
    _mm256_store_si256(out + 2 * b, lo[b]);
    _mm256_store_si256(out + 2 * b + 1, hi[b]);
  }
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

// Lane-wise minimum, maximum and equality of byte or of 32-bit counts,
// and the movemask bits of the lanes set in `live` (four per 32-bit lane).
template <class Count>
__attribute__((target("avx2"))) inline __m256i lane_min(__m256i a, __m256i b) {
  if constexpr (sizeof(Count) == 1)
    return _mm256_min_epu8(a, b);
  else
    return _mm256_min_epu32(a, b);
}
template <class Count>
__attribute__((target("avx2"))) inline __m256i lane_max(__m256i a, __m256i b) {
  if constexpr (sizeof(Count) == 1)
    return _mm256_max_epu8(a, b);
  else
    return _mm256_max_epu32(a, b);
}
template <class Count>
__attribute__((target("avx2"))) inline __m256i lane_eq(__m256i a, __m256i b) {
  if constexpr (sizeof(Count) == 1)
    return _mm256_cmpeq_epi8(a, b);
  else
    return _mm256_cmpeq_epi32(a, b);
}
template <class Count>
inline uint32_t mask_bits(uint32_t live) {
  if constexpr (sizeof(Count) == 1) return live;
  uint32_t bits = 0;
  for (int i = 0; i < 8; i++)
    if (live >> i & 1) bits |= 0xFu << (4 * i);
  return bits;
}

// The smallest and largest counts of one vector of lanes from `lane` on
// over the lists of a group, into mins and maxs, and whether those of the
// lanes in `live` (a bit per lane) lie in lo_count .. hi_count.
template <class Count>
__attribute__((target("avx2"))) inline bool extremes(const Count* sums, int n_lists, int lane,
                                                     __m256i lo_count, __m256i hi_count,
                                                     uint32_t live, Count* mins, Count* maxs) {
  __m256i mn = _mm256_load_si256(reinterpret_cast<const __m256i*>(sums + lane)), mx = mn;
  for (int k = 1; k < n_lists; k++) {
    const __m256i v =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(sums + (size_t)k * kPassLanes + lane));
    mn = lane_min<Count>(mn, v);
    mx = lane_max<Count>(mx, v);
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(mins + lane), mn);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(maxs + lane), mx);
  const __m256i inside = _mm256_and_si256(lane_eq<Count>(lane_max<Count>(mn, lo_count), mn),
                                          lane_eq<Count>(lane_min<Count>(mx, hi_count), mx));
  const uint32_t want = mask_bits<Count>(live);
  return ((uint32_t)_mm256_movemask_epi8(inside) & want) == want;
}

template <class Count>
__attribute__((target("avx2"), aligned(64))) bool group_min_avx2(const Count* sums, int n_lists,
                                                                const int* live, int n_live,
                                                                const double* row, int lo,
                                                                int lo_count, int hi_count,
                                                                double* cur) {
  if (n_live == 0) return true;
  constexpr int kPerVector = 32 / sizeof(Count);
  const __m256i vlo_count = sizeof(Count) == 1 ? _mm256_set1_epi8((char)lo_count)
                                               : _mm256_set1_epi32(lo_count);
  const __m256i vhi_count = sizeof(Count) == 1 ? _mm256_set1_epi8((char)hi_count)
                                               : _mm256_set1_epi32(hi_count);
  // A bit per live lane; live rises.
  uint32_t bits[kPassLanes / 32] = {};
  for (int i = 0; i < n_live; i++) bits[live[i] / 32] |= 1u << (live[i] % 32);
  const int lanes = live[n_live - 1] + 1;
  alignas(64) Count mins[kPassLanes], maxs[kPassLanes];
  for (int lane = 0; lane < lanes; lane += kPerVector) {
    const uint32_t in_vector = (bits[lane / 32] >> (lane % 32)) &
                               (kPerVector == 32 ? ~0u : (1u << kPerVector) - 1);
    if (in_vector && !extremes(sums, n_lists, lane, vlo_count, vhi_count, in_vector, mins, maxs))
      return false;
  }
  // Every p-value looked up is cached: no lane needs a new one.
  int i = 0;
  if (lanes == n_live) {
    // Lanes 0 .. n_live - 1: four per gather.
    const __m128i vlo = _mm_set1_epi32(lo);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    for (; i + 4 <= n_live; i += 4) {
      const __m256d a =
          _mm256_mask_i32gather_pd(zero, row, _mm_sub_epi32(four_counts(mins + i), vlo), all, 8);
      const __m256d b =
          _mm256_mask_i32gather_pd(zero, row, _mm_sub_epi32(four_counts(maxs + i), vlo), all, 8);
      _mm256_storeu_pd(cur + i, _mm256_min_pd(_mm256_min_pd(a, b), _mm256_loadu_pd(cur + i)));
    }
  }
  for (; i < n_live; i++) {
    const int l = live[i];
    const double a =
        std::atomic_ref<const double>(row[(int)mins[l] - lo]).load(std::memory_order_relaxed);
    const double b =
        std::atomic_ref<const double>(row[(int)maxs[l] - lo]).load(std::memory_order_relaxed);
    const double p = a < b ? a : b;
    cur[i] = p < cur[i] ? p : cur[i];
  }
  return true;
}

// Any length: the byte kernel over pieces of 255 transactions, for rows of
// B batches.
template <class Index, int B, ByteKernel<Index> bytes>
__attribute__((aligned(64))) void count_wide(const Index* idx, int x, const uint8_t* rows,
                                             uint32_t* acc) {
  memset(acc, 0, B * kBatch * sizeof(uint32_t));
  alignas(64) uint8_t sums[B * kBatch];
  for (int base = 0; base < x; base += 255) {
    bytes(idx + base, std::min(255, x - base), rows, sums);
    for (int l = 0; l < B * kBatch; l++) acc[l] += sums[l];
  }
}

template <int B>
CountKernels kernels_for(bool avx2) {
  CountKernels k;
  if (avx2) {
    k.bytes = count_bytes_avx2<int, B>;
    k.wide = count_wide<int, B, count_bytes_avx2<int, B>>;
    k.bytes16 = count_bytes_avx2<uint16_t, B>;
    k.wide16 = count_wide<uint16_t, B, count_bytes_avx2<uint16_t, B>>;
    k.min_bytes = min_pvals_avx2<uint8_t>;
    k.min_wide = min_pvals_avx2<uint32_t>;
    k.group_min_bytes = group_min_avx2<uint8_t>;
    k.group_min_wide = group_min_avx2<uint32_t>;
  } else {
    k.bytes = count_bytes_sse2<int, B>;
    k.wide = count_wide<int, B, count_bytes_sse2<int, B>>;
    k.bytes16 = count_bytes_sse2<uint16_t, B>;
    k.wide16 = count_wide<uint16_t, B, count_bytes_sse2<uint16_t, B>>;
  }
  return k;
}

bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

}  // namespace

void grow_range(CachedRange& c, const double* row, int width, int start) {
  std::atomic_ref<bool> busy(c.busy);
  if (busy.load(std::memory_order_relaxed) || busy.exchange(true, std::memory_order_acquire))
    return;
  auto entry = [&](int i) {
    return std::atomic_ref<const double>(row[i]).load(std::memory_order_acquire);
  };
  int L, R;
  if (!range_bounds(c, &L, &R) && entry(start) >= 0) L = R = c.peak = start;
  if (L <= R) {
    // Right: rising while the peak is the last entry, then falling.
    while (R + 1 < width) {
      const double q = entry(R + 1);
      if (q < 0 || (R > c.peak && q > entry(R))) break;
      if (R == c.peak && q >= entry(R)) c.peak = R + 1;
      R++;
    }
    // Left: falling away from the peak, the peak moving while it is the
    // first entry.
    while (L > 0) {
      const double q = entry(L - 1);
      if (q < 0 || (L < c.peak && q > entry(L))) break;
      if (L == c.peak && q >= entry(L)) c.peak = L - 1;
      L--;
    }
    std::atomic_ref<uint64_t>(c.bounds)
        .store((uint64_t)L << 32 | (uint32_t)(R + 1), std::memory_order_release);
  }
  busy.store(false, std::memory_order_release);
}

CountKernels choose_count_kernels(bool avx2, int batches) {
  const bool use_avx2 = avx2 && has_avx2();
  return batches == 2 ? kernels_for<2>(use_avx2) : kernels_for<1>(use_avx2);
}

}  // namespace permsig
