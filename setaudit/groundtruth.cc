#include "groundtruth.h"

#include <cmath>
#include <utility>

#include "itemset_cursor.h"
#include "line_search.h"
#include "normal_form.h"
#include "numbers.h"

namespace setaudit {

namespace {
constexpr char kReadError[] = "Error: can't read the groundtruth file.";
}  // namespace

Comparison match_groundtruth(velora::LineReader& in, std::string_view path, bool json,
                             const Log& log, Approximation approx) {
  Comparison c;
  c.approx = std::move(approx);
  const double theta = c.approx.theta, lb = c.approx.lb;
  KeyTable& af = c.approx.af;
  const ItemsetGrammar grammar(json);
  std::string_view line;
  velora::ItemsetMatch m;
  uint64_t lines = 0;  // read so far

  log.progress(json ? "Comparing with itemsets in JSON groundtruth input...\n"
                    : "Comparing with itemsets in plaintext groundtruth input...\n");
  if (!find_line(in, grammar, kReadError, line, m, lines))
    throw InputError(
        "Error: malformed input: can't find any itemset in the groundtruth file.");
  // A size line that ends the input on a read error may be cut short.
  check_read(in, kReadError);
  c.gsz = velora::parse_u64(m.support);
  // Every frequency is a division by this size.
  if (c.gsz == 0)
    throw InputError(
        "Error: malformed input: the size of the groundtruth must be positive.");

  const double gsz = static_cast<double>(c.gsz);
  const double half_eps = 0.5 * c.approx.eps;
  auto record_error = [&](double approx_freq, double freq) {
    const double err = std::fabs(approx_freq - freq);
    if (err > half_eps) ++c.wrongeps;
    c.err_sum += err;
    c.errs.push_back(err);
  };

  // Every match takes one entry out of af: that bounds the errors.
  c.errs.reserve(af.size());
  const BlockStart start{"groundtruth", path, "the number of transactions", lines, c.gsz};
  ItemsetCursor cursor(in, grammar, &af, c.gsz);
  Itemset it;
  // Frequent phase: every itemset at or above theta must be approximated.
  // `current` tells whether `it` is an itemset that has not been classified.
  bool current = false;
  double freq = 0;
  while (cursor.next(it)) {
    freq = static_cast<double>(it.support) / gsz;
    if (freq < theta) {
      current = true;
      break;
    }
    ++c.orig;
    double approx_freq;
    if (af.take(it.key, it.hash, approx_freq)) {
      ++c.tp;
      record_error(approx_freq, freq);
    } else {
      c.fn.add(it.key, static_cast<double>(it.support));
    }
  }

  // Tolerance phase: itemsets from lb up to theta may be approximated. The
  // itemset that falls below lb ends it and is counted too.
  bool below_lb = false;
  while (current) {
    ++c.possfp;
    if (freq < lb) {
      below_lb = true;
      break;
    }
    double approx_freq;
    if (af.take(it.key, it.hash, approx_freq)) {
      ++c.fp;
      record_error(approx_freq, freq);
    }
    current = cursor.next(it);
    if (current) freq = static_cast<double>(it.support) / gsz;
  }

  if (!below_lb) check_read(in, kReadError);
  c.fn.build();  // keeps the first line of a key that occurs twice
  warn_if_not_normal_form(start, cursor.first_rise());

  // The block ended (end of file or a line of another kind) before any
  // itemset below lb: approximate itemsets from lb up to theta that it does
  // not list stay in af and are reported as non-acceptable.
  c.ended_above_lb = !below_lb;
  if (!below_lb) {
    velora::write_err(
        "Warning: reached the end of the itemsets in the ground truth possibly "
        "*before* having finished to read all the possible acceptable false "
        "positives.\n");
  }
  return c;
}

}  // namespace setaudit
