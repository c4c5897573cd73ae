#include "stats.h"

#include <algorithm>
#include <cmath>

namespace setaudit {

ErrorStats error_stats(std::vector<double>& errs, double err_sum) {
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
  // The quartiles and the median need a few ranks of the sorted list only:
  // select them from the highest down, each within the part below the one
  // before. The element just below a selected rank is then the largest of
  // that part. Linear expected time instead of a sort.
  const size_t half = n / 2;
  const size_t frstqidx = (half + 1) / 2;
  const size_t thrdqidx = half + frstqidx;
  const bool pairs = half % 2 == 1;  // the quartiles are means of two
  double at_q3 = 0, below_q3 = 0, at_med = 0, below_med = 0, at_q1 = 0, below_q1 = 0;
  size_t end = n;
  auto select = [&](size_t rank, bool need_below, double& at, double& below) {
    if (rank >= n) {  // past the end (the third quartile for n = 2)
      at = hi;
      return;
    }
    if (rank < end) {
      std::nth_element(errs.begin(), errs.begin() + rank, errs.begin() + end);
      end = rank;
    }  // else this rank was selected already and is still in place
    at = errs[rank];
    if (need_below)  // rank > 0 here
      below = *std::max_element(errs.begin(), errs.begin() + rank);
  };
  select(thrdqidx, pairs, at_q3, below_q3);
  select(half, n % 2 == 0, at_med, below_med);
  select(frstqidx, pairs, at_q1, below_q1);
  s.med = (n % 2 == 0) ? (below_med + at_med) * 0.5 : at_med;
  s.q1 = pairs ? (below_q1 + at_q1) * 0.5 : at_q1;
  if (thrdqidx >= n)  // only for n = 2
    s.q3 = hi;
  else
    s.q3 = pairs ? (below_q3 + at_q3) * 0.5 : at_q3;
  return s;
}

}  // namespace setaudit
