#include "fisher.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "labels.h"
#include "tables.h"

int N_over_2 = 0;
double* loggamma = nullptr;
double log_inv_binom_N_n = 0;
double* psi = nullptr;
double* psi_sorted = nullptr;
double** hypergeom_cache = nullptr;
double** pval_cache = nullptr;
int64_t n_hypergeom_rows_cache = 0;
int64_t n_pvalue_rows_cache = 0;
int64_t n_pvalues_computed = 0;

void loggamma_init() {
  loggamma = alloc_table<double>((size_t)N + 1, "loggamma_init", "loggamma", false);
  for (int i = 0; i <= N; i++) loggamma[i] = lgamma((double)i + 1);
  log_inv_binom_N_n = (loggamma[N - n] + loggamma[n]) - loggamma[N];
}

void psi_init() {
  psi = alloc_table<double>((size_t)N + 1, "psi_init", "psi", false);
  psi_sorted = alloc_table<double>((size_t)N_over_2 + 1, "psi_init", "psi_sorted", false);
  psi[0] = 1.0;
  // Falling part: all x occurrences positive, psi[x] = C(n,x)/C(N,x).
  double r = 1.0;
  for (int x = 1; x <= n; x++) {
    r = r * ((double)(n - x + 1) / (double)(N - x + 1));
    psi[x] = r;
  }
  // Value at N_over_2: all n positives among the occurrences.
  double q = 1.0;
  for (int m = N - n; m >= N - n - N_over_2 + 1; m--) q = q * ((double)m / (double)(m + n));
  if (N % 2 == 0)
    psi[N_over_2] = q;
  else
    psi[N_over_2] = ((double)(N - N_over_2 - n) / (double)(N - N_over_2)) * q;
  // Rising part down from N_over_2 to n + 1.
  for (int x = N_over_2 - 1; x >= n + 1; x--)
    psi[x] = ((double)(x + 1 - n) / (double)(x + 1)) * psi[x + 1];
  // Upper half mirrors the lower one.
  for (int x = N - N_over_2; x <= N; x++) psi[x] = psi[N - x];
  // Supports with two extreme tables of equal probability are doubled.
  if (N % 2 == 0) {
    if (n == N / 2) {
      for (int x = 1; x <= N - 1; x++) psi[x] *= 2;
    } else {
      psi[N / 2] *= 2;
    }
  }
}

namespace {

// Row x of `cache`, made on first use with its n + 1 entries marked "not
// computed" (counted in `rows`). Running out of memory ends the run, naming
// the routine and the row.
double* cache_row(double** cache, int x, int64_t& rows, const char* routine,
                  const char* array) {
  double* row = cache[x];
  if (!row) {
    row = alloc_row<double>((size_t)n + 1, routine, array, x, false);
    for (int a = 0; a <= n; a++) row[a] = -1.0;
    // Published complete to the lock-free readers of fisher_pval_shared.
    std::atomic_ref<double*>(cache[x]).store(row, std::memory_order_release);
    rows++;
  }
  return row;
}

}  // namespace

double hypergeom_pdf(int a, int x) {
  double* row = cache_row(hypergeom_cache, x, n_hypergeom_rows_cache, "hypergeom_pdf",
                          "hypergeom_cache");
  if (row[a] != -1.0) return row[a];
  const double* L = loggamma;
  double s1 = (L[x] + log_inv_binom_N_n) + L[N - x];
  double s2 = ((L[n - a] + L[a]) + L[x - a]) + L[N - n - x + a];
  double p = exp(s1 - s2);
  row[a] = p;
  return p;
}

double fisher_pval(int a, int x) {
  double* row = cache_row(pval_cache, x, n_pvalue_rows_cache, "fisher_pval", "pval_cache");
  if (row[a] != -1.0) return row[a];
  int a_min = x + n - N;
  if (a_min < 0) a_min = 0;
  int a_max = n < x ? n : x;
  double lower = 0.0;
  for (int i = a_min; i <= a; i++) lower += hypergeom_pdf(i, x);
  double upper = 0.0;
  for (int i = a; i <= a_max; i++) upper += hypergeom_pdf(i, x);
  double p = lower < upper ? lower : upper;
  std::atomic_ref<double>(row[a]).store(p, std::memory_order_relaxed);
  n_pvalues_computed++;
  return p;
}

double fisher_pval_locked(int a, int x) {
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  return fisher_pval(a, x);
}
