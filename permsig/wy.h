// Westfall-Young permutation search: the threshold levels, the scan of one
// support under the current permutation, the search of one permutation,
// and the corrected threshold with the results block.
//
// Supports are tested in increasing order of psi (fisher.h), one threshold
// level after another: level k covers supports sl1[k]..sl2[k] of the lower
// half 0..N_over_2 and their mirrors N-sl2[k]..N-sl1[k], with threshold
// psi_sorted[k]. Level N_over_2 is the whole lower half with threshold
// psi[0]; each level below it drops whichever end of the level above has the
// larger psi (the lower end when equal), and its threshold is the larger psi
// of its two ends. The search of a permutation climbs from level 0 and stops
// once the threshold reaches the smallest p-value found, or at the top.
// Supports are loaded into the pattern store on their first visit
// (load_patterns), so a support no permutation needs is never mined.
#pragma once

#include <cstdint>

#include "labels.h"

namespace permsig {

// Run parameters: the target family-wise error rate, and the index of the
// permutation being searched (set by the driver's loop).
extern double alpha;
extern int j_perm;

// min_pval[j]: smallest p-value found in permutation j, 1.0 until one is
// found; J entries (one when J < 1), sorted in place by wy_threshold.
extern double* min_pval;

// Threshold levels, N_over_2 + 1 of them, built once by wy_init: level k
// covers sl1[k]..sl2[k] and the mirrors (sl2[k] - sl1[k] = k). k_th is the
// current level and delta its threshold psi_sorted[k_th]. flag is used while
// the levels are built: 1 if the level just built took its threshold from
// its lower end sl1, 0 if from its upper end sl2.
extern int* sl1;
extern int* sl2;
extern int k_th;
extern double delta;
extern int flag;

// Per support (N + 1 entries): 1 once processed in the current permutation,
// so that no support is scanned twice in one permutation.
extern unsigned char* flag_frq_examined;

// Figures of the whole run: the smallest sl1[k_th] at the end of any
// permutation (N before the first), the number of cell counts computed,
// and the total length of the transaction lists scanned.
extern int min_support_across_permutations;
extern int64_t n_cellcounts_computed;
extern int64_t effective_total_dataset_frq;

// Set-up: the levels and this search's tables, after loggamma_init and
// psi_init; zeroes the counters here and in fisher.h.
// REQUIRES: N, n and J are set (permutation_init).
void wy_init(double target_fwer);
// Builds level k_th - 1 from level k_th and makes it current; only wy_init
// calls it.
void decrease_threshold();

// The search. processItemsets(x) returns -1.0 if x was already processed in
// this permutation, else the smallest p-value over the patterns of support x
// under labels_perm (1.0 if there are none), loading x first if it was never
// queried. computeMinPval searches permutation j_perm from a fresh shuffle
// of the labels and prints its five report lines. At each level it visits
// the level's new supports (level_new_supports), or, with kWholeInterval,
// the whole interval sl1..sl2 and then its mirror, which gives the same
// first visits in the same order (a reference for tests).
enum class LevelVisits { kNewSupports, kWholeInterval };
double processItemsets(int x);
void computeMinPval(LevelVisits visits = LevelVisits::kNewSupports);

// The new supports of level k, in the order every walk visits them: the
// end that level k adds to level k - 1 (level 0: its one support), then
// that end's mirror, left out when it is the end itself (N/2). Returns
// their number, 1 or 2, into xs[0..1]. The rest of a level's interval
// was visited at the levels below it. Inline: the batch search asks it at
// every level of every batch.
inline int level_new_supports(int k, int* xs) {
  int x = sl1[k];
  if (k > 0 && !(sl1[k] < sl1[k - 1])) x = sl2[k];
  xs[0] = x;
  if (N - x == x) return 1;
  xs[1] = N - x;
  return 2;
}

// The end of permutation j's walk at level k, min_pval[j] holding its
// minimum: min_support_across_permutations takes sl1[k], the progress line
// counts it (progress.h), and the permutation's five report lines are
// printed with its times in seconds (all of it, mining, file I/O, and cell
// counts and p-values), unless quiet_permutations (-q) leaves them out.
extern bool quiet_permutations;
void report_permutation(int j, int k, double total, double mining, double fileio,
                        double computing);

// Termination, in three steps so that work needing the Fisher caches (the
// significant itemsets) can run between the threshold and the release:
// wy_threshold sorts min_pval and sets significance_threshold and
// n_perm_at_threshold; wy_print_results prints the results block from
// them; wy_release frees this search's and the Fisher test's tables.
// wy_end runs the three in order.
extern double significance_threshold;  // the corrected threshold t
extern int n_perm_at_threshold;        // permutations with minimum <= t
void wy_threshold();
// The FWER at the threshold, c / J (0 when J < 1).
double fwer_at_threshold();
void wy_print_results();
void wy_release();
void wy_end();
// qsort comparison of two doubles, ascending.
int doublecomp(const void* p, const void* q);

// The corrected threshold read off the J sorted minima at level alpha: the
// largest minimum t such that at most floor(J alpha) permutations have a
// minimum <= t, and the number c of those permutations. t = 0 and c = 0
// where no such minimum exists (J < 1, J alpha < 1, or every entry up to
// the cut tied with it).
void corrected_threshold(const double* sorted_min_pval, int n_perm, double target_fwer,
                         double* threshold, int* count);

// The permutation-adjusted p-value of a p-value p: the fraction of the
// n_perm sorted minima that are at most p, compared as doubles as the
// search compares them (a p of 0 counts the minima that are 0). For every
// p at most the corrected threshold it is at most the FWER at that
// threshold, count / n_perm. 1 when n_perm < 1 (no minima).
double adjusted_pvalue(const double* sorted_min_pval, int n_perm, double p);

}  // namespace permsig
