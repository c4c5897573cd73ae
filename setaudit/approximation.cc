/*
 * Reads the approximation in one forward pass: theta, epsilon, the size line, then the itemset
 * block. Each search goes on from where the previous one stopped, so the order of the calls is the
 * order the file must have. Supports become frequencies by dividing by the sample size, and those
 * at or above lb fill the table that the ground truth is later matched against. A missing or
 * unusable value throws InputError.
 */
#include "approximation.h"

#include <algorithm>

#include "itemset_cursor.h"
#include "line_search.h"
#include "normal_form.h"
#include "numbers.h"
#include "report_text.h"

namespace setaudit {

// The label must occur in the line, as the result of find is used unchecked. The label passed
// includes its trailing space, so the number starts right after it.
double parameter_value(std::string_view line, std::string_view label,
                       bool& range_error) {
  // The label follows the indentation, which holds no letters, so its first
  // occurrence is the one the grammar matched.
  const size_t at = line.find(label);
  return velora::parse_real(line.substr(at + label.size()), range_error);
}

namespace {
constexpr char kReadError[] = "Error: can't read the approximation file.";
}  // namespace

Approximation read_approximation(velora::LineReader& in, std::string_view path,
                                 bool json, const Log& log) {
  Approximation a;
  std::string_view line;
  uint64_t lines = 0;  // read so far
  velora::ParameterMatch pm;
  bool range_error;

  log.progress("Looking for theta...");
  if (!find_line(in, velora::thetaRe, kReadError, line, pm, lines))
    throw InputError(
        "Error: malformed input: can't find theta (i.e., minimum_frequency) "
        "in the approximation file.");
  a.theta = parameter_value(line, "minimum_frequency: ", range_error);
  // Written as a negated comparison so that NaN, for which every comparison is false, is rejected
  // along with zero and negative values.
  if (range_error || !(a.theta > 0))
    throw InputError("Error: malformed input: theta must be positive.");
  log.progress("done: " + real_text(a.theta) + "\n" + "Looking for epsilon...");

  if (!find_line(in, velora::epsilonRe, kReadError, line, pm, lines))
    throw InputError(
        "Error: malformed input: can't find epsilon in the approximation file.");
  a.eps = parameter_value(line, "eps: ", range_error);
  if (range_error || !(a.eps > 0))
    throw InputError("Error: malformed input: epsilon must be positive.");
  log.progress("done: " + real_text(a.eps) + "\n" +
               (json ? "Looking for itemsets in JSON approximation input...\n"
                     : "Looking for itemsets in plaintext approximation input...\n"));

  const ItemsetGrammar grammar(json);
  velora::ItemsetMatch m;
  if (!find_line(in, grammar, kReadError, line, m, lines))
    throw InputError(
        "Error: malformed input: can't find any itemset in the approximation "
        "file.");
  bool overflow;
  a.asz = velora::parse_u64(m.support, overflow);
  if (overflow || a.asz == 0)
    throw InputError(
        "Error: malformed input: the size of the sample must be positive.");
  // With theta 0.02 and epsilon 0.05 this gives 0, not -0.03. No frequency is then below lb, and
  // the block is read to its end.
  a.lb = std::max(0.0, a.theta - a.eps);

  const double asz = static_cast<double>(a.asz);
  // At this point `lines` still counts only up to the size line, so it tells where the block
  // starts.
  const BlockStart start{"approximation", path, "the size of the sample", lines, a.asz};
  ItemsetCursor cursor(in, grammar, nullptr, a.asz);
  Itemset it;
  bool below_lb = false;
  while (cursor.next(it)) {
    const double freq = static_cast<double>(it.support) / asz;
    // With a sample of 1000 and lb 0.03, support 30 is kept and support 29 ends the scan without
    // being added.
    if (freq < a.lb) {
      below_lb = true;
      break;
    }
    a.af.add(it.key, freq);
  }
  // After a stop below lb the rest of the file does not matter. Otherwise the cursor ran out, and
  // a read error must not pass for the end of the block.
  if (!below_lb) check_read(in, kReadError);
  a.af.build();  // keeps the first line of a key that occurs twice
  if (a.af.empty()) {
    // With lb above 1 the line that ended the scan may rise above the size
    // line and still be below lb: the warning tells why nothing was loaded.
    warn_if_not_normal_form(start, cursor.first_rise());
    throw InputError(
        "Error: malformed input: can't find any itemset in the approximation "
        "file.");
  }
  std::string found = "Found ";
  append_count(found, a.af.size());
  found += " itemsets in approximation.\n";
  log.progress(found);
  warn_if_not_normal_form(start, cursor.first_rise());
  in.close();
  return a;
}

}  // namespace setaudit
