// The significant itemsets: after the search, every closed itemset whose
// p-value under the real labels is at most the corrected threshold t,
// written as a table to the file named with -o.
//
// The table has one header line, "items\tsupport\tlabel1\texpected_label1\t
// p_value\tlog10_p_value\tadjusted_p_value\tenriched_label", then one row
// per significant itemset: its items ascending and separated by single
// spaces (empty for the empty itemset), its support x, the number of its
// transactions labelled "1" in the labels file, x times the number of "1"
// labels in the file divided by N (printed with %g), its p-value (printed
// with %e), log10 of the p-value from log10_fisher_pval (%.6f, finite
// where the p-value is below the smallest double and prints as 0; rows
// compare it as printed), its
// permutation-adjusted p-value (adjusted_pvalue over the J minima, %e),
// and 1 when its "1" count exceeds the expected one, else 0 (compared
// exactly, as label1 * N > x * ones). Rows come by ascending p-value (rows
// whose p-value is 0 among themselves by ascending log10_p_value), then
// decreasing support, then items in numeric lexicographic order (a proper
// prefix first).
//
// The p-value of a row is fisher_pval(a, x), with a counted over `labels`
// (after the minority-class swap) as the search counts, so it is the same
// double the search would compute. Only supports whose smallest attainable
// p-value (psi[x], halved where psi_init doubles it) is at most t, within a
// relative margin of 1e-9 for the rounding of psi, are read; the exact
// comparison with t decides for every row.
//
// Lifecycle:
// - significant_init(path, fd), before the search, takes the file created
//   (or emptied) at `path`, one of the run's files (output_file.h): any end
//   of the process but a successful one removes it again, as long as the
//   path still names the file created (a file reached through a link is
//   emptied instead), so a failed run never leaves a partial table.
// - list_significant(t), after the search and before wy_release, while
//   `labels` and the Fisher caches exist: runs the miner once over the
//   qualifying supports, as `fim_closed -f both MINSUP MAXSUP TMPFILE
//   TRANSFILE` when it is the toolkit's own (miner.h), streams its output
//   keeping only the significant rows, removes the temporary file, and
//   writes and closes the table. Any other miner is run with the four
//   arguments alone and writes transaction lists only; the items of the
//   significant rows then come from the transactions file (closure.h), so
//   the table is the same. With J < 1, t = 0,
//   N = 0 or no qualifying support, the miner is not run and the table is
//   the header alone. Every failure ends the process with status 1 and one
//   "Error in function ..." line.
// - significant_report() prints the line of the results block,
//   "\t Significant itemsets: K (written to FILE)".
// - significant_end() releases the rows.
//
// The own miner's output, one line per closed itemset: each item (an unsigned 64-bit
// decimal number) followed by one space, the items strictly ascending; the
// support in parentheses; a tab; the support's number of distinct
// comma-separated 0-based transaction indices, each below N; "\n". Any
// other text, a support outside the requested range, or a last line
// without "\n" is a read error. Another miner's output is read as the
// pattern store reads it (miner_output.h), with the same errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "null_plot.h"

namespace permsig {

// The lifecycle above, in this order.
void significant_init(const char* path, int fd);
void list_significant(double threshold);
void significant_report();
void significant_end();

// Number of rows written to the table.
extern int64_t n_significant;

// The rows as the picture draws them, in table order (between
// list_significant and significant_end).
std::vector<ItemsetPoint> significant_points();

// One significant itemset; its items are pool[first .. first + n_items).
struct SignificantRow {
  double p_value;
  int support;
  int label1;
  size_t first;
  size_t n_items;
  double log10_p = 0;
};
// Table order: ascending p-value (log10_p first where both p-values are
// 0), decreasing support, then the items in numeric lexicographic order.
bool row_before(const SignificantRow& r, const SignificantRow& s, const uint64_t* pool);

}  // namespace permsig
