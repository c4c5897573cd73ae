#include "stats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace setaudit {

ErrorStats error_stats(const std::vector<double>& errs, double err_sum) {
  ErrorStats s;
  const size_t n = errs.size();
  const double dn = static_cast<double>(n);
  s.avg = err_sum / dn;
  double centrsqsum = 0;
  double lo = INFINITY, hi = -INFINITY;
  for (const double e : errs) {
    centrsqsum += (e - s.avg) * (e - s.avg);
    lo = std::min(lo, e);
    hi = std::max(hi, e);
  }
  s.stdev = std::sqrt(centrsqsum / dn);
  if (n == 0) {
    // No smallest, largest or middle error: the same 0/0 as the mean.
    s.min = s.max = s.med = s.q1 = s.q3 = s.avg;
    return s;
  }
  s.min = lo;
  s.max = hi;
  // The quartiles and the median need a few ranks of the sorted list only.
  const size_t half = n / 2;
  const size_t frstqidx = (half + 1) / 2;
  const size_t thrdqidx = half + frstqidx;
  const bool pairs = half % 2 == 1;  // the quartiles are means of two
  // Ranks wanted: q3 (unless past the end, n = 2), med, q1, and the rank
  // below each where a mean of two is taken.
  size_t ranks[6];
  size_t k = 0;
  const auto want = [&](size_t r) { ranks[k++] = r; };
  if (thrdqidx < n) {
    want(thrdqidx);
    if (pairs) want(thrdqidx - 1);
  }
  want(half);
  if (n % 2 == 0) want(half - 1);
  want(frstqidx);
  if (pairs) want(frstqidx - 1);
  double at[6];
  values_at_ranks(errs, lo, hi, ranks, k, at);
  const auto value = [&](size_t r) {
    for (size_t i = 0; i < k; ++i)
      if (ranks[i] == r) return at[i];
    return hi;  // not reached
  };
  s.med = (n % 2 == 0) ? (value(half - 1) + value(half)) * 0.5 : value(half);
  s.q1 = pairs ? (value(frstqidx - 1) + value(frstqidx)) * 0.5 : value(frstqidx);
  if (thrdqidx >= n)  // only for n = 2
    s.q3 = hi;
  else
    s.q3 = pairs ? (value(thrdqidx - 1) + value(thrdqidx)) * 0.5 : value(thrdqidx);
  return s;
}

void values_at_ranks(const std::vector<double>& v, double lo, double hi,
                     const size_t* ranks, size_t k, double* out) {
  // The bit patterns of non-negative doubles sort like the values, so the
  // range from lo to hi is cut into up to 2^16 buckets of patterns. One pass
  // counts the values per bucket, which tells the bucket of every rank and
  // its place in it; a second pass copies the values of those few buckets,
  // where a selection finds each rank.
  const auto bits = [](double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
  };
  const uint64_t base = bits(lo), span = bits(hi) - base;
  int shift = 0;
  while ((span >> shift) >= (uint64_t{1} << 16)) ++shift;
  const size_t buckets = static_cast<size_t>(span >> shift) + 1;
  const auto bucket = [&](double x) { return static_cast<size_t>((bits(x) - base) >> shift); };
  std::vector<size_t> count(buckets, 0);
  for (const double x : v) ++count[bucket(x)];

  // The bucket of each rank and the rank's offset inside it.
  std::vector<int8_t> slot(buckets, -1);
  std::vector<std::vector<double>> chosen;
  size_t where[6], offset[6];
  for (size_t i = 0; i < k; ++i) {
    size_t b = 0, below = 0;
    while (below + count[b] <= ranks[i]) below += count[b++];
    if (slot[b] < 0) {
      slot[b] = static_cast<int8_t>(chosen.size());
      chosen.emplace_back();
      chosen.back().reserve(count[b]);
    }
    where[i] = static_cast<size_t>(slot[b]);
    offset[i] = ranks[i] - below;
  }
  for (const double x : v) {
    const int8_t s = slot[bucket(x)];
    if (s >= 0) chosen[static_cast<size_t>(s)].push_back(x);
  }
  for (size_t i = 0; i < k; ++i) {
    std::vector<double>& c = chosen[where[i]];
    std::nth_element(c.begin(), c.begin() + offset[i], c.end());
    out[i] = c[offset[i]];
  }
}

}  // namespace setaudit
