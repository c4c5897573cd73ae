// Summary statistics of the frequency errors of the matched itemsets: mean
// and standard deviation in reading order, smallest, largest, median and the
// two quartiles of the ascending order. The order statistics come from a
// selection of the few ranks needed, not a sort, and equal those of the
// sorted list exactly.
#pragma once

#include <cstddef>
#include <vector>

namespace setaudit {

struct ErrorStats {
  double avg = 0;
  double stdev = 0;  // dividing by n
  double min = 0;
  double max = 0;
  double med = 0;
  double q1 = 0;  // median of the n/2 + 1 smallest errors
  double q3 = 0;
};

// Computes the statistics of `errs` (in reading order) whose sum, added in
// that order, is `err_sum`. The order statistics are those of the sorted
// list. With no errors every value is the not-a-number that 0/0 gives.
ErrorStats error_stats(const std::vector<double>& errs, double err_sum);

// Stores in out[i] the value at rank ranks[i] (0-based, below v.size()) of
// the ascending order of `v`, whose values are non-negative, from `lo` (the
// smallest) to `hi` (the largest). Linear time; `v` is not changed.
void values_at_ranks(const std::vector<double>& v, double lo, double hi,
                     const size_t* ranks, size_t k, double* out);

}  // namespace setaudit
