/*
 * Finds the smallest p-value of each label permutation and derives the corrected threshold from
 * these J minima. wy_init arranges the supports in nested levels by their bound psi;
 * computeMinPval climbs the levels for permutation j_perm, loading lists when a support is first
 * needed, and stops once the bound reaches the minimum found. wy_end then sorts the minima, prints
 * the results and frees the tables, in that order, because each step reads what the next one
 * changes or releases.
 */
#include "wy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fisher.h"
#include "labels.h"
#include "patterns.h"
#include "progress.h"
#include "tables.h"
#include "timing.h"

namespace permsig {

double alpha = 0;
int j_perm = 0;
bool quiet_permutations = false;
double* min_pval = nullptr;
int* sl1 = nullptr;
int* sl2 = nullptr;
int k_th = 0;
double delta = 0;
int flag = 0;
unsigned char* flag_frq_examined = nullptr;
int min_support_across_permutations = 0;
int64_t n_cellcounts_computed = 0;
int64_t effective_total_dataset_frq = 0;
double significance_threshold = 0;
int n_perm_at_threshold = 0;

void wy_init(double target_fwer) {
  // Rounds down, yet the supports 0..N/2 and their mirrors N - x still cover 0..N: with N = 7 they
  // are 0..3 and 4..7.
  N_over_2 = N / 2;
  alpha = target_fwer;
  loggamma_init();
  psi_init();
  const char* fn = "wy_init";
  sl1 = alloc_table<int>((size_t)N_over_2 + 1, fn, "sl1", false);
  sl2 = alloc_table<int>((size_t)N_over_2 + 1, fn, "sl2", false);
  // The top level spans the whole half range 0..N_over_2. The levels below it are filled downwards
  // until k_th is 0, each from the one above.
  k_th = N_over_2;
  sl1[N_over_2] = 0;
  sl2[N_over_2] = N_over_2;
  flag = 1;
  delta = psi[0];
  psi_sorted[N_over_2] = psi[0];
  while (k_th > 0) decrease_threshold();
  // J < 1 runs no permutation; one entry keeps the pointer valid.
  size_t n_min = J > 0 ? (size_t)J : 1;
  min_pval = alloc_table<double>(n_min, fn, "min_pval", false);
  // No p-value exceeds 1, so a minimum can only go down from here.
  for (size_t j = 0; j < n_min; j++) min_pval[j] = 1.0;
  flag_frq_examined = alloc_table<unsigned char>((size_t)N + 1, fn, "flag_frq_examined", false);
  // Zero-filled so that a row never built is a null pointer, which free accepts in wy_release.
  hypergeom_cache = alloc_table<double*>((size_t)N + 1, fn, "hypergeom_cache", true);
  n_hypergeom_rows_cache = 0;
  pval_cache = alloc_table<double*>((size_t)N + 1, fn, "pval_cache", true);
  lower_tail_cache = alloc_table<double*>((size_t)N + 1, fn, "lower_tail_cache", true);
  lower_tail_done = alloc_table<int>((size_t)N + 1, fn, "lower_tail_done", true);
  lower_tail_done_below = alloc_table<int>((size_t)N + 1, fn, "lower_tail_done_below", true);
  lower_tail_from = alloc_table<int>((size_t)N + 1, fn, "lower_tail_from", true);
  // Starts at the largest support, as report_permutation only ever lowers it.
  min_support_across_permutations = N;
  n_pvalue_rows_cache = 0;
  n_pvalues_computed = 0;
  n_cellcounts_computed = 0;
  effective_total_dataset_frq = 0;
}

// Derives level k from level k + 1 by dropping the end of its interval that flag marks, so level k
// spans k + 1 supports. With N = 10, level 5 is 0..5 and flag starts at 1, so level 4 is 1..5.
// REQUIRES: k_th > 0.
void decrease_threshold() {
  int k = k_th - 1;
  k_th = k;
  if (flag == 1) {
    sl1[k] = sl1[k + 1] + 1;
    sl2[k] = sl2[k + 1];
  } else {
    sl1[k] = sl1[k + 1];
    sl2[k] = sl2[k + 1] - 1;
  }
  double L = psi[sl1[k]];
  double R = psi[sl2[k]];
  // The end with the larger psi gives the bound of this level and is the one the next call drops;
  // on a tie that is the left end.
  if (L >= R) {
    flag = 1;
    delta = L;
  } else {
    flag = 0;
    delta = R;
  }
  psi_sorted[k] = delta;
}

namespace {

// Number of positive permuted labels among the x transactions of a list.
// Four independent sums keep several loads in flight.
inline int cell_count(const int* __restrict t, int x, const unsigned char* __restrict lab) {
  int c0 = 0, c1 = 0, c2 = 0, c3 = 0;
  int i = 0;
  for (; i + 4 <= x; i += 4) {
    c0 += lab[t[i]];
    c1 += lab[t[i + 1]];
    c2 += lab[t[i + 2]];
    c3 += lab[t[i + 3]];
  }
  // The last x mod 4 entries: with x = 10 the loop above stops at i = 8 and two remain.
  for (; i < x; i++) c0 += lab[t[i]];
  return (c0 + c1) + (c2 + c3);
}

}  // namespace

double processItemsets(int x) {
  // -1.0 is no p-value, and callers skip it by testing r >= 0. It also keeps a support that is its
  // own mirror, N/2 for even N, from being counted twice.
  if (flag_frq_examined[x]) return -1.0;
  flag_frq_examined[x] = 1;
  if (!frq_queried_lcm[x]) load_patterns(x);
  // A support without itemsets returns this 1.0, which cannot lower a minimum.
  double m = 1.0;
  int cnt = frq_cnt[x];
  if (cnt > 0) {
    // All lists of one support lie back to back in the block of list 0.
    const int* t = trans_per_frq[x][0];
    const unsigned char* lab = labels_perm;
    for (int i = 0; i < cnt; i++, t += x) {
      int a = cell_count(t, x, lab);
      double p = fisher_pval_cached(a, x);
      if (p < m) m = p;
    }
    n_cellcounts_computed += cnt;
  }
  effective_total_dataset_frq += (int64_t)x * (int64_t)cnt;
  return m;
}

void computeMinPval(LevelVisits visits) {
  double rem_fileio = time_fileio;
  double rem_mining = time_mining;
  double rem_minpval = time_minpval;
  double t0 = measureTime();
  randperm(labels_perm, labels, N);
  // New labels change the cell counts, so each support has to be examined afresh.
  for (int x = 0; x <= N; x++) flag_frq_examined[x] = 0;
  k_th = 0;
  delta = psi_sorted[0];
  double& best = min_pval[j_perm];
  for (;;) {
    // Level k_th visits its interval sl1..sl2, then the mirror of it.
    // Level 0 is a single support; every higher level is the level below
    // plus one end, and the rest of its interval was processed already
    // (processItemsets would return -1.0 for it), so only the new end and
    // its mirror are visited: the same first visits in the same order.
    if (visits == LevelVisits::kNewSupports) {
      int xs[2];
      const int n_xs = level_new_supports(k_th, xs);
      for (int i = 0; i < n_xs; i++) {
        double r = processItemsets(xs[i]);
        if (r >= 0 && r < best) best = r;
      }
    } else {
      const int lo = sl1[k_th], hi = sl2[k_th];
      for (int x = lo; x <= hi; x++) {
        double r = processItemsets(x);
        if (r >= 0 && r < best) best = r;
      }
      for (int x = N - hi; x <= N - lo; x++) {
        double r = processItemsets(x);
        if (r >= 0 && r < best) best = r;
      }
    }
    // A support not yet visited was dropped from the interval for its larger psi, so its p-values
    // cannot go below delta. This relies on psi being largest at an end of each interval.
    if (delta >= best) break;
    // At the top level every support has been visited, and psi_sorted has no entry beyond it.
    if (k_th == N_over_2) break;
    k_th = k_th + 1;
    delta = psi_sorted[k_th];
  }
  double t1 = measureTime();
  double e = t1 - t0;
  // Lists may be loaded inside the measured span, so their reading time is taken out: 5 s elapsed
  // with 2 s of reading adds 3 s. The miner's time is children's time and was never in e.
  time_minpval = (e - (time_fileio - rem_fileio)) + rem_minpval;
  report_permutation(j_perm, k_th, (time_mining - rem_mining) + e, time_mining - rem_mining,
                     time_fileio - rem_fileio, time_minpval - rem_minpval);
}

void report_permutation(int j, int k, double total, double mining, double fileio,
                        double computing) {
  // Updated before the quiet return, as is the progress count, so both hold when nothing is
  // printed. sl1[k] is the lowest support visited, since the mirrors lie at or above N/2.
  if (sl1[k] < min_support_across_permutations) min_support_across_permutations = sl1[k];
  progress_count(1);
  if (quiet_permutations) return;
  printf("Permutation=%d \t Minimum P-value=%e \t Threshold_index = %d \t Minimum Support=%d\n", j,
         min_pval[j], k, sl1[k]);
  printf("Total time elapsed in permutation %d: %f (s).\n", j, total);
  printf("Mining time in permutation %d: %f (s).\n", j, mining);
  printf("File I/O time in permutation %d: %f (s).\n", j, fileio);
  printf("Time computing cell-counts and P-values in permutation %d: %f (s).\n", j, computing);
}

// Compares instead of subtracting: a difference such as 0.3 - 0.1 would become 0 as an int.
int doublecomp(const void* p, const void* q) {
  double a = *(const double*)p;
  double b = *(const double*)q;
  if (a < b) return -1;
  if (a > b) return 1;
  return 0;
}

// Takes the largest cut that at most floor(n_perm * target_fwer) minima reach, with mp sorted
// ascending. For 0.01, 0.02, 0.02, 0.5 and a target of 0.5, two may reach it, but the cut 0.02 is
// tied with the third, so the threshold falls to 0.01 with a count of 1. If the tie runs down to
// the first entry, both are 0.
void corrected_threshold(const double* mp, int n_perm, double target_fwer, double* threshold,
                         int* count) {
  double t = 0.0;
  int c = 0;
  if (n_perm >= 1) {
    // floor(J * alpha) as an int, clamped to 0..J before the conversion.
    double prod = (double)n_perm * target_fwer;
    int a;
    // Written as a negation so that a NaN product also gives 0.
    if (!(prod >= 1.0))
      a = 0;
    else if (prod >= (double)n_perm)
      a = n_perm;
    else
      a = (int)floor(prod);
    if (a >= n_perm) {
      t = mp[n_perm - 1];
      c = n_perm;
    } else if (a > 0) {
      t = mp[a - 1];
      c = a;
      if (mp[a] == t) {
        // Walk down past every entry tied with the cut.
        int i = a - 1;
        do {
          c = i;
          i = i - 1;
        } while (i >= 0 && mp[i] == t);
        if (i >= 0) {
          t = mp[i];
        } else {
          t = 0.0;
          c = 0;
        }
      }
    }
  }
  *threshold = t;
  *count = c;
}

// The share of minima at or below p; upper_bound counts those equal to p and needs sorted input,
// so wy_threshold comes first. For 0.01, 0.02, 0.02, 0.5 and p = 0.02 it is 3/4.
double adjusted_pvalue(const double* sorted_min_pval, int n_perm, double p) {
  if (n_perm < 1) return 1.0;
  const double* end = sorted_min_pval + n_perm;
  return (double)(std::upper_bound(sorted_min_pval, end, p) - sorted_min_pval) / (double)n_perm;
}

void wy_threshold() {
  if (J > 0) qsort(min_pval, (size_t)J, sizeof(double), doublecomp);
  corrected_threshold(min_pval, J, alpha, &significance_threshold, &n_perm_at_threshold);
}

double fwer_at_threshold() { return J > 0 ? (double)n_perm_at_threshold / (double)J : 0.0; }

void wy_print_results() {
  printf("\nRESULTS\n");
  printf("\t Corrected significance threshold: %e\n", significance_threshold);
  printf("\t FWER at corrected significance threshold: %e\n", fwer_at_threshold());
  printf("\t Minimum support used across all permutations: %d\n", min_support_across_permutations);
  printf("\nMINIMUM P-VALS (%d PERMUTATIONS)\n", J);
  for (int j = 0; j < J - 1; j++) printf("%e,", min_pval[j]);
  if (J > 0)
    printf("%e\n", min_pval[J - 1]);
  else
    printf("\n");
}

void wy_release() {
  release(loggamma);
  release(psi);
  release(psi_sorted);
  release(sl1);
  release(sl2);
  release(min_pval);
  release(flag_frq_examined);
  // Rows are freed before the table that points to them, and N must still be what it was in
  // wy_init.
  for (int x = 0; x <= N; x++) free(hypergeom_cache[x]);
  release(hypergeom_cache);
  for (int x = 0; x <= N; x++) free(pval_cache[x]);
  release(pval_cache);
  for (int x = 0; x <= N; x++) free(lower_tail_cache[x]);
  release(lower_tail_cache);
  release(lower_tail_done);
  release(lower_tail_done_below);
  release(lower_tail_from);
}

void wy_end() {
  wy_threshold();
  wy_print_results();
  wy_release();
}

}  // namespace permsig
