// Matching the ground truth against the approximation: the second and last
// stage of the comparison. One streaming pass from the top of the file: the
// size line (its support is the number of transactions), then the frequent
// phase (every itemset at or above theta must be approximated) and the
// tolerance phase (itemsets from lb up to theta may be), which ends at the
// first itemset below lb or the end of the block. The ground truth itself is
// never stored.
//
// The block is read as setrank writes it, sorted by decreasing support: the
// first frequency below theta ends the frequent phase, the first below lb
// the pass. Each itemset found is taken out of the approximation's table, so
// a key listed twice is matched at most once. If a support read rises above
// the one before it, the file is not in that form: a warning names the
// first such line.
#pragma once

#include <cstdint>
#include <vector>

#include "approximation.h"
#include "key_table.h"
#include "line_reader.h"
#include "messages.h"
#include "velora.h"

namespace setaudit {

// What the comparison returns: everything the report is made from.
struct Comparison {
  // The approximation as read; every itemset a ground-truth line claimed has
  // been taken out of its table, which holds the non-acceptable false
  // positives.
  Approximation approx;
  // Counters of the pass.
  velora::count gsz = 0;  // size of the ground truth (support of the size line)
  uint64_t orig = 0;      // itemset lines at or above theta
  uint64_t tp = 0;        // of those, found in the approximation
  uint64_t fp = 0;        // lines from lb up to theta found in the approximation
  uint64_t possfp = 0;    // lines examined below theta, the one below lb included
  uint64_t wrongeps = 0;  // matched itemsets whose error exceeds eps / 2
  // The block ended before any itemset below lb (the case of the warning):
  // approximate itemsets between lb and the last frequency read may be
  // counted as non-acceptable instead of acceptable.
  bool ended_above_lb = false;
  // The false negatives and the frequency error of every match.
  KeyTable fn;               // key -> support in the ground truth
  std::vector<double> errs;  // in reading order
  double err_sum = 0;        // added in reading order
};

// Streams the ground truth from `in` (JSON if `json`) against `approx`,
// writing progress to `log` and to standard error the warnings about a
// block out of normal form (naming `path`) and about a block that ends
// before an itemset below lb. Throws InputError.
// REQUIRES: `in` is open at the start of the file; `approx` is what
// read_approximation returned.
Comparison match_groundtruth(velora::LineReader& in, std::string_view path, bool json,
                             const Log& log, Approximation approx);

}  // namespace setaudit
