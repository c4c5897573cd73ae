// The picture of a run's null distribution: the empirical cumulative
// distribution function (ECDF) of the J minimum p-values, one per
// permutation, on a log10 axis, with the corrected threshold (a vertical
// line), alpha (a horizontal line on the ECDF's axis: the threshold is where
// the ECDF reaches alpha) and, if given, the p-values of the significant
// itemsets as short ticks (18 pixels) rising from the x axis.
//
// The x axis runs from 10^lo to 1, lo a whole (negative) number: the decade
// at or below the smallest positive value drawn (minima, threshold,
// significant p-values), one decade lower when some value is 0, rounded
// down to a multiple of the tick step (1, 2, 5, 10, 20, 50 or 100 decades,
// at most 10 steps), and never above -1. A p-value of 0 (below the smallest
// double) is drawn at the axis minimum, and a note under the axis says so;
// values above 1 are drawn at 1. The y axis runs from 0 to 1.
// The legend names the ECDF (with J), the threshold (%.2e), the FWER at
// the threshold (the share of minima at or below it, %.4g), alpha and, if
// given, the number of significant itemsets. Elements carry class names
// (ecdf, threshold, alpha, rug, note, legend, ...) for readers and tests.
// Coordinates are written with two decimals, so the same numbers give the
// same bytes. Points of the ECDF and rug ticks that fall on the same
// position are drawn once.
#pragma once

#include <cstddef>
#include <string>

namespace permsig {

// The SVG document: `sorted_min_pvalues` holds the J >= 1 minimum p-values
// in ascending order; N is the number of transactions, n the size of the
// positive class; `threshold` the corrected significance threshold at
// family-wise error rate `alpha`; `significant_pvalues` (may be nullptr:
// no ticks and no legend entry for them) the n_significant p-values of the
// significant itemsets, in any order.
std::string null_plot_svg(const double* sorted_min_pvalues, int J, int N, int n,
                          double alpha, double threshold,
                          const double* significant_pvalues, size_t n_significant);

// Writes null_plot_svg(...) to `fd`, a file created through output_file.h
// (which removes a partial picture when the run fails). Returns false if a
// write fails.
bool write_null_plot(int fd, const double* sorted_min_pvalues, int J, int N,
                     int n, double alpha, double threshold,
                     const double* significant_pvalues, size_t n_significant);

}  // namespace permsig
