// Matching the ground truth against the approximate itemsets: one streaming
// pass that classifies every ground-truth itemset down to the lower bound.
#pragma once

#include <cstdint>
#include <vector>

#include "approximation.h"
#include "messages.h"
#include "key_table.h"
#include "line_reader.h"
#include "velora.h"

namespace setaudit {

struct Comparison {
  velora::count gsz = 0;  // size of the ground truth (support of the size line)
  uint64_t orig = 0;      // itemset lines at or above theta
  uint64_t tp = 0;        // of those, found in the approximation
  uint64_t fp = 0;        // lines from lb up to theta found in the approximation
  uint64_t possfp = 0;    // lines examined below theta, the one below lb included
  uint64_t wrongeps = 0;  // matched itemsets whose error exceeds eps / 2
  KeyTable fn;            // false negatives: key -> support in the ground truth
  std::vector<double> errs;  // error of every match, in reading order
  double err_sum = 0;
};

// Streams the ground truth once. Every itemset found is taken out of `af`,
// which is left holding the non-acceptable false positives. Writes the
// warning about a block that ends early to standard error. Throws InputError.
Comparison match_groundtruth(velora::LineReader& in, bool json, const Log& log,
                             const Approximation& params, KeyTable& af);

}  // namespace setaudit
