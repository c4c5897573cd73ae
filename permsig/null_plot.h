// The picture of a run's null distribution: the empirical cumulative
// distribution function (ECDF) of the J minimum p-values, one per
// permutation, on a log10 axis, with the corrected threshold (a vertical
// line) and alpha (a horizontal line on the ECDF's axis: the threshold is
// where the ECDF reaches alpha). With the significant itemsets (-o), a
// second panel below shows them: -log10 of each itemset's p-value against
// its support, coloured by whether label 1 is enriched among its
// transactions, with -log10 of the threshold as a horizontal line.
//
// The null panel's x axis runs from 10^lo to 1, lo a whole (negative)
// number: the decade at or below the smallest positive value among the
// minima and the threshold (the itemsets never widen it), one decade lower
// when one of them is 0, rounded down to a multiple of the tick step (1, 2,
// 5, 10, 20, 50 or 100 decades, at most 10 steps), and never above -1. A
// p-value of 0 (below the smallest double) is drawn at the axis minimum,
// and a note under the axis says so; values above 1 are drawn at 1. The y
// axis runs from 0 to 1. The legend names the ECDF (with J), the threshold
// (%.2e), the FWER at the threshold (the share of minima at or below it,
// %.4g) and alpha.
//
// The itemset panel's axes run from 0 to a round number at or above the
// largest support, and at or above the largest -log10 p-value and -log10
// threshold; its legend gives the number of itemsets of each colour and in
// all. Dots are placed on whole pixels and those of one colour on one
// pixel are drawn once, so the size of the file is bounded by the panel's
// area, not by the number of itemsets.
//
// Elements carry class names (ecdf, threshold, alpha, note, legend, ...;
// the itemset panel's with the prefix "sig": sigframe, sigthreshold,
// sigenriched, sigdepleted, siglegend, ...) for readers and tests.
// Coordinates are written with two decimals, so the same numbers give the
// same bytes. Points of the ECDF that fall on the same position are drawn
// once.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace permsig {

// One significant itemset as the picture draws it: its support, log10 of
// its p-value (finite), and whether label 1 is enriched among its
// transactions.
struct ItemsetPoint {
  int support;
  double log10_p;
  bool enriched;
};

// The SVG document: `sorted_min_pvalues` holds the J >= 1 minimum p-values
// in ascending order; N is the number of transactions, n the size of the
// positive class; `threshold` the corrected significance threshold at
// family-wise error rate `alpha`; `itemsets` (may be nullptr: the null
// panel alone) the significant itemsets, in any order.
std::string null_plot_svg(const double* sorted_min_pvalues, int J, int N, int n,
                          double alpha, double threshold,
                          const std::vector<ItemsetPoint>* itemsets);

// Writes null_plot_svg(...) to `fd`, a file created through output_file.h
// (which removes a partial picture when the run fails). Returns false if a
// write fails.
bool write_null_plot(int fd, const double* sorted_min_pvalues, int J, int N,
                     int n, double alpha, double threshold,
                     const std::vector<ItemsetPoint>* itemsets);

}  // namespace permsig
