// Reading the approximation: the first stage of the comparison. One pass
// from the top of the file, strictly forwards: the first theta line, then
// the first epsilon line after it, then the size line (its support is the
// size of the sample), then the itemset block down to the first frequency
// below the lower bound lb or the first line of another kind. The file is
// closed when the pass ends.
//
// The block is read as setrank writes it, sorted by decreasing support: the
// first itemset below lb ends the load, and no later line is read. If a
// support read rises above the one before it, the file is not in that form:
// a warning names the first such line (before the error, when that line
// ended a scan that loaded nothing).
#pragma once

#include <string_view>

#include "key_table.h"
#include "line_reader.h"
#include "messages.h"
#include "velora.h"

namespace setaudit {

// What the pass returns: the run's parameters and the approximate itemsets
// that the ground truth is matched against.
struct Approximation {
  double theta = 0;
  double eps = 0;
  velora::count asz = 0;  // size of the sample (support of the size line)
  double lb = 0;          // max(0, theta - eps)
  KeyTable af;            // normalised key -> frequency in the sample
};

// Reads the approximation from `in` (JSON if `json`), writing progress to
// `log` and the warning about a block out of normal form, which names
// `path`, to standard error. Throws InputError with the line of the first
// problem found.
// REQUIRES: `in` is open at the start of the file.
Approximation read_approximation(velora::LineReader& in, std::string_view path,
                                 bool json, const Log& log);

// The value of a parameter line matched by thetaRe or epsilonRe: the number
// after `label`, read as strtod reads it. Sets `range_error` on ERANGE.
double parameter_value(std::string_view line, std::string_view label,
                       bool& range_error);

}  // namespace setaudit
