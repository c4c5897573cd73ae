// Reading the approximation: theta, epsilon, the size of the sample and the
// itemsets whose frequency reaches the lower bound.
#pragma once

#include "messages.h"
#include "key_table.h"
#include "line_reader.h"
#include "velora.h"

namespace setaudit {

struct Approximation {
  double theta = 0;
  double eps = 0;
  velora::count asz = 0;  // size of the sample (support of the size line)
  double lb = 0;          // max(0, theta - eps)
  KeyTable af;            // normalised key -> frequency in the sample
};

// Reads the approximation strictly forwards: the first theta line, then the
// first epsilon line after it, then the size line, then the itemset block
// down to the first frequency below lb (or the first non-itemset line).
// Throws InputError with the message of the first problem found.
Approximation read_approximation(velora::LineReader& in, bool json,
                                 const Log& log);

// The value of a parameter line matched by thetaRe or epsilonRe: the number
// after `label`, read as strtod reads it. Sets `range_error` on ERANGE.
double parameter_value(std::string_view line, std::string_view label,
                       bool& range_error);

}  // namespace setaudit
