// Summary statistics of the frequency errors.
#pragma once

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

// Computes the statistics of `errs` (in reading order; reordered on return)
// whose sum, added in that order, is `err_sum`. The order statistics are
// those of the sorted list. With no errors every value is the not-a-number
// that 0/0 gives.
ErrorStats error_stats(std::vector<double>& errs, double err_sum);

}  // namespace setaudit
