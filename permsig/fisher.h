// Fisher's exact test on the 2x2 table of a pattern: N transactions, n of
// them positive, support x, a positive transactions among the x. Provides
// the hypergeometric probability and the p-value of every (a, x), each
// computed at most once per run and then served from a cache, and psi, the
// smallest p-value each support can reach, by which the search prunes.
//
// N and n never change during a run (permuting the labels keeps n), so a
// p-value depends on (a, x) alone. Probabilities come from the log-factorial
// table with one exponential each; no factorial or binomial is ever formed.
// Every sum and product is formed in a fixed order (and the build forbids
// fused multiply-adds), so a printed p-value does not depend on the target.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "labels.h"

namespace permsig {

// floor(N/2): the lower half of the supports is 0..N_over_2 (set by wy_init).
extern int N_over_2;

// loggamma[i] = ln(i!) for i = 0..N, and log_inv_binom_N_n = -ln C(N, n),
// from which every probability is computed.
extern double* loggamma;
extern double log_inv_binom_N_n;

// psi[x], x = 0..N: the minimum attainable p-value bound of support x, the
// probability of its most extreme table (mirrored: psi[x] = psi[N - x]),
// doubled where a support has two extreme tables of equal probability
// (psi[N/2] for even N, every 1 <= x <= N - 1 when n = N/2). psi_sorted,
// N_over_2 + 1 entries, is allocated here and filled by wy_init with the
// thresholds of the levels: psi[0..N_over_2] in ascending order wherever no
// psi exceeds 1.
extern double* psi;
extern double* psi_sorted;

// The attainable cell counts of support x: a_min = max(0, x + n - N) to
// a_max = min(n, x).
inline int attainable_min(int x) { return x + n - N > 0 ? x + n - N : 0; }
inline int attainable_max(int x) { return n < x ? n : x; }

// The two caches, N + 1 row pointers each, index = support x. Row x is
// absent until first needed, then holds one double per attainable a, entry
// a - attainable_min(x) for a, -1.0 marking an entry not yet computed:
// P(A = a) at support x in hypergeom_cache, fisher_pval(a, x) in
// pval_cache. The row counters count the rows allocated so far (rows are
// never freed before wy_release), and n_pvalues_computed the p-values not
// found in the cache. lower_tail_cache[x] holds the partial sums of the
// lower tail at support x, indexed as the rows: lower_tail_done_below[x]
// of them filled from a_min up and lower_tail_done[x] from
// lower_tail_from[x] up.
extern double** hypergeom_cache;
extern double** pval_cache;
extern double** lower_tail_cache;
extern int* lower_tail_done;
extern int* lower_tail_done_below;
extern int* lower_tail_from;
extern int64_t n_hypergeom_rows_cache;
extern int64_t n_pvalue_rows_cache;
extern int64_t n_pvalues_computed;

// Set-up, called by wy_init: loggamma_init builds loggamma and
// log_inv_binom_N_n; psi_init builds psi and allocates psi_sorted.
// REQUIRES: N and n are set (permutation_init); for psi_init, N_over_2 too.
void loggamma_init();
void psi_init();

// P(A = a) under the hypergeometric distribution (N, n, x), and the p-value
// of the table (a, x): the smaller of the tails P(A <= a) and P(A >= a).
// REQUIRES: the caches exist (wy_init), 0 <= x <= N and
// max(0, x + n - N) <= a <= min(n, x).
double hypergeom_pdf(int a, int x);
double fisher_pval(int a, int x);

// ln P(A = a) at support x, the exponent hypergeom_pdf takes exp of, and
// log10 of fisher_pval(a, x) computed from these logarithms alone: each
// tail is summed relative to its largest term, so the result is finite
// (about -log10 C(N, n) at the least) where the p-value itself is below
// the smallest double and fisher_pval returns 0. It agrees with
// log10(fisher_pval(a, x)) to the rounding of the logarithms wherever that
// p-value is a normal double. Uses no cache: the caller keeps what it
// needs.
// REQUIRES: loggamma exists (wy_init), 0 <= x <= N and
// max(0, x + n - N) <= a <= min(n, x).
double log_hypergeom_pdf(int a, int x);
double log10_fisher_pval(int a, int x);

// Cache fast path of fisher_pval for the hot loop: same result and the
// same counters as fisher_pval(a, x).
inline double fisher_pval_cached(int a, int x) {
  const double* row = pval_cache[x];
  if (row != nullptr && row[a - attainable_min(x)] != -1.0) return row[a - attainable_min(x)];
  return fisher_pval(a, x);
}

// The same for searches on several threads at once, never waiting for
// another thread: the caches are read without a lock (rows and entries are
// published with atomic stores; two threads making a row at once keep the
// first one published). A missing p-value is claimed by one thread, which
// marks it with a negative value other than -1.0 while it computes it and
// adds 1 to *computed (for the caller to add to n_pvalues_computed), so
// that each p-value is computed and counted once, as on one thread, while
// threads compute different p-values of one support at once. True with
// *p = fisher_pval(a, x) when the p-value is cached or this thread
// computed it; false (and *p unset) when another thread is computing it.
bool fisher_pval_try(int a, int x, double* p, int64_t* computed);
// fisher_pval(a, x) for a p-value that fisher_pval_try found another
// thread computing: the cached value when it is there by now, else the
// same value computed by this thread alone, neither cached nor counted.
// REQUIRES: fisher_pval_try(a, x, ...) has been called.
double fisher_pval_alone(int a, int x);

// The p-values computed so far, for a search shared by several processes:
// computed_pvalues appends every cached entry of pval_cache; install_pvalue
// enters one computed elsewhere as if fisher_pval(a, x) had computed it
// here (its rows exist and it is counted, unless it is already cached), so
// that the counters become those of one process that computed them all.
// A p-value depends on (a, x) alone, so the entries agree bit for bit.
// REQUIRES: the caches exist; for install_pvalue, no other thread uses
// them and (a, x) is attainable.
struct PvalueEntry {
  int x;
  int a;
  double p;
};
void computed_pvalues(std::vector<PvalueEntry>* out);
void install_pvalue(int a, int x, double p);

}  // namespace permsig
