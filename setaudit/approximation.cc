#include "approximation.h"

#include <algorithm>

#include "report_text.h"
#include "itemset_cursor.h"
#include "numbers.h"

namespace setaudit {

double parameter_value(std::string_view line, std::string_view label,
                       bool& range_error) {
  // The label follows the indentation, which holds no letters, so its first
  // occurrence is the one the grammar matched.
  const size_t at = line.find(label);
  return velora::parse_real(line.substr(at + label.size()), range_error);
}

namespace {

// A read error is no end of file: what was read may be cut short.
void check_read(const velora::LineReader& in) {
  if (in.failed())
    throw InputError("Error: can't read the approximation file.");
}

// Reads lines until one matches `re`; false if the input ends first.
template <typename Matcher, typename Match>
bool find_line(velora::LineReader& in, const Matcher& re,
               std::string_view& line, Match& m) {
  while (in.next(line))
    if (re.match(line, m)) return true;
  check_read(in);
  return false;
}

}  // namespace

Approximation read_approximation(velora::LineReader& in, bool json,
                                 const Log& log) {
  Approximation a;
  std::string_view line;
  velora::ParameterMatch pm;
  bool range_error;

  log.progress("Looking for theta...");
  if (!find_line(in, velora::thetaRe, line, pm))
    throw InputError(
        "Error: malformed input: can't find theta (i.e., minimum_frequency) "
        "in the approximation file.");
  a.theta = parameter_value(line, "minimum_frequency: ", range_error);
  if (range_error || !(a.theta > 0))
    throw InputError("Error: malformed input: theta must be positive.");
  log.progress("done: " + real_text(a.theta) + "\n" + "Looking for epsilon...");

  if (!find_line(in, velora::epsilonRe, line, pm))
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
  if (!find_line(in, grammar, line, m))
    throw InputError(
        "Error: malformed input: can't find any itemset in the approximation "
        "file.");
  bool overflow;
  a.asz = velora::parse_u64(m.support, overflow);
  if (overflow || a.asz == 0)
    throw InputError(
        "Error: malformed input: the size of the sample must be positive.");
  a.lb = std::max(0.0, a.theta - a.eps);

  const double asz = static_cast<double>(a.asz);
  ItemsetCursor cursor(in, grammar, nullptr);
  Itemset it;
  bool below_lb = false;
  while (cursor.next(it)) {
    const double freq = static_cast<double>(it.support) / asz;
    if (freq < a.lb) {
      below_lb = true;
      break;
    }
    a.af.add(it.key, freq);
  }
  if (!below_lb) check_read(in);
  a.af.build();  // keeps the first line of a key that occurs twice
  if (a.af.empty())
    throw InputError(
        "Error: malformed input: can't find any itemset in the approximation "
        "file.");
  std::string found = "Found ";
  append_count(found, a.af.size());
  found += " itemsets in approximation.\n";
  log.progress(found);
  in.close();
  return a;
}

}  // namespace setaudit
