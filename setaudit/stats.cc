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
  for (const double e : errs) centrsqsum += (e - s.avg) * (e - s.avg);
  s.stdev = std::sqrt(centrsqsum / dn);
  if (n == 0) {
    // No smallest, largest or middle error: the same 0/0 as the mean.
    s.min = s.max = s.med = s.q1 = s.q3 = s.avg;
    return s;
  }
  // Only a few ranks are needed: select them, from the highest down, each
  // within the part below the previous one. Every selected element is the
  // one a full sort would put at its index, in linear expected time.
  const size_t half = n / 2;
  const size_t frstqidx = (half + 1) / 2;
  const size_t thrdqidx = half + frstqidx;
  std::vector<size_t> ranks = {0, n - 1, half, frstqidx, std::min(thrdqidx, n - 1)};
  if (half > 0) ranks.insert(ranks.end(), {half - 1, thrdqidx - 1});
  if (frstqidx > 0) ranks.push_back(frstqidx - 1);
  std::sort(ranks.begin(), ranks.end());
  ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
  size_t end = n;
  for (auto r = ranks.rbegin(); r != ranks.rend(); ++r) {
    std::nth_element(errs.begin(), errs.begin() + *r, errs.begin() + end);
    end = *r;
  }

  const auto mean2 = [&](size_t i) { return (errs[i - 1] + errs[i]) * 0.5; };
  s.min = errs.front();
  s.max = errs.back();
  s.med = (n % 2 == 0) ? mean2(half) : errs[half];
  s.q1 = (half % 2 == 1) ? mean2(frstqidx) : errs[frstqidx];
  if (thrdqidx >= n)  // only for n = 2
    s.q3 = errs.back();
  else
    s.q3 = (half % 2 == 1) ? mean2(thrdqidx) : errs[thrdqidx];
  return s;
}

}  // namespace setaudit
