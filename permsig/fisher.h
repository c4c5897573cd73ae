// Fisher's exact test: log-factorials, hypergeometric probabilities and
// p-values with their per-support caches, and the minimum attainable
// p-value bound psi of every support.
#pragma once

#include <cstdint>

extern int N_over_2;
extern double* loggamma;
extern double log_inv_binom_N_n;
extern double* psi;
extern double* psi_sorted;
extern double** hypergeom_cache;
extern double** pval_cache;
extern int64_t n_hypergeom_rows_cache;
extern int64_t n_pvalue_rows_cache;
extern int64_t n_pvalues_computed;

// Builds loggamma[i] = ln(i!) for i = 0..N and log_inv_binom_N_n.
void loggamma_init();
// Builds psi and allocates psi_sorted; N_over_2 must be set.
void psi_init();
// P(A = a) under the hypergeometric distribution (N, n, x); cached.
double hypergeom_pdf(int a, int x);
// p-value of the table with support x and cell count a; cached.
double fisher_pval(int a, int x);

// Cache fast path of fisher_pval for the hot loop: same result and the
// same counters as fisher_pval(a, x).
inline double fisher_pval_cached(int a, int x) {
  const double* row = pval_cache[x];
  if (row != nullptr && row[a] != -1.0) return row[a];
  return fisher_pval(a, x);
}
