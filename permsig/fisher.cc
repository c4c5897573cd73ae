#include "fisher.h"

#include <atomic>
#include <bit>
#include <algorithm>
#include <cmath>

#include "labels.h"
#include "tables.h"

namespace permsig {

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

double** lower_tail_cache = nullptr;
int* lower_tail_done = nullptr;
int* lower_tail_done_below = nullptr;
int* lower_tail_from = nullptr;

namespace {

// Row x of `cache`, made on first use with its entries marked "not
// computed" (counted in `rows`): one entry per attainable a of support x.
// Running out of memory ends the run, naming the routine and the row.
double* cache_row(double** cache, int x, int64_t& rows, const char* routine,
                  const char* array) {
  std::atomic_ref<double*> at(cache[x]);
  double* row = at.load(std::memory_order_acquire);
  if (!row) {
    const int width = attainable_max(x) - attainable_min(x) + 1;
    double* made = alloc_row<double>((size_t)width, routine, array, x, false);
    for (int i = 0; i < width; i++) made[i] = -1.0;
    // Published complete to the lock-free readers of fisher_pval_shared.
    // Threads of a search may make a row at once, without a lock (the
    // faults of fresh pages are slow): the first one published stays.
    if (at.compare_exchange_strong(row, made, std::memory_order_acq_rel,
                                   std::memory_order_acquire)) {
      row = made;
      std::atomic_ref<int64_t>(rows).fetch_add(1, std::memory_order_relaxed);
    } else {
      free(made);
    }
  }
  return row;
}

// True when P(A = j + 1) >= 2 P(A = j) for every j <= i at support x (the
// ratio of two neighbours falls as j grows).
bool doubles_up_to(int i, int x) {
  return (int64_t)(n - i) * (x - i) >= 2 * (int64_t)(i + 1) * (N - n - x + i + 1);
}

double half_ulp(double u);

// Where the partial sums of the lower tail at support x forget the terms
// below: an i <= the mode (high, for short sums) such that the sum of
// P(A = lo .. i - 1), as the loop forms it, is below half a unit in the
// last place of P(A = i), so that the loop's sum at i is P(A = i) itself,
// and the sums from i on are those from lo, whichever such i. The terms
// below i - 1 at least halve at each step down, so their sum is at most
// 2 P(A = i - 1), and the loop's rounding adds less than a part in 10^6.
// lo itself always qualifies (the sum at lo is P(A = lo)).
int forget_point(int x) {
  const int lo = attainable_min(x), hi = attainable_max(x);
  int mode = (int)(((int64_t)(x + 1) * (n + 1)) / (N + 2));
  mode = std::min(std::max(mode, lo), hi);
  // Below i, every term at most half the next: the ratio of neighbours
  // falls as i grows, so that holds from some i down.
  int i = mode;
  while (i >= lo + 2 && !doubles_up_to(i - 2, x)) i--;
  // The test below cannot hold where P(A = i) is above e^-700 (a normal
  // double) and P(A = i - 1) / P(A = i), from the counts alone, is above
  // 2^-40: it needs a ratio of about 2^-54 there, and the probabilities
  // are off by far less than a factor 2^13. Nor where P(A = i) is below
  // e^-700 and P(A = i - 1) above e^-735: half a unit in the last place of
  // P(A = i) is then at most e^-736.7. So their exponentials are not needed.
  // Any i where the test holds would do (the sums from it on are those
  // from a_min), so the place to start scanning is found by halving.
  auto may_hold = [&](int k) {
    const double l = log_hypergeom_pdf(k, x);
    if (l <= -700) return log_hypergeom_pdf(k - 1, x) <= -735;
    const double ratio =
        (double)k * (double)(N - n - x + k) / ((double)(n - k + 1) * (double)(x - k + 1));
    return ratio <= 0x1p-40;
  };
  if (i >= lo + 2 && !may_hold(i)) {
    int below = lo + 1;  // may_hold(below) or below < lo + 2; !may_hold(i)
    while (i - below > 1) {
      const int mid = below + (i - below) / 2;
      if (may_hold(mid))
        below = mid;
      else
        i = mid;
    }
    i = below;
  }
  // The probabilities as hypergeom_pdf gives them, not kept: threads of a
  // search look for the same point at once, and the sums seldom reach so
  // far down.
  auto pdf = [&](int k) { return exp(log_hypergeom_pdf(k, x)); };
  for (; i >= lo + 2; i--)
    if (2.001 * pdf(i - 1) < half_ulp(pdf(i))) return i;
  return lo;
}

// P(A <= a) at support x, bit for bit as the loop
// "for i = a_min .. a: lower += P(A = i)" sums it. Its partial sums are
// kept per support, from a_min below the forget point and from the forget
// point (where the sum equals its own term) above it, so each is formed
// once and the terms far below the ones asked for are never computed.
//
// The row pointer and the counts of filled sums are published with release
// stores, so that lower_tail_known can read sums already formed without the
// lock that lower_tail needs.
double lower_tail(int a, int x) {
  const int lo = attainable_min(x);
  double* sums = lower_tail_cache[x];
  if (!sums) {
    const int width = attainable_max(x) - lo + 1;
    sums = alloc_row<double>((size_t)width, "fisher_pval", "lower_tail_cache", x, false);
    lower_tail_from[x] = forget_point(x);
    lower_tail_done[x] = 0;
    lower_tail_done_below[x] = 0;
    std::atomic_ref<double*>(lower_tail_cache[x]).store(sums, std::memory_order_release);
  }
  const int from = lower_tail_from[x];
  int first = lo, *done = &lower_tail_done_below[x];
  if (a >= from) {
    first = from;
    done = &lower_tail_done[x];
  }
  int filled = *done;
  while (first + filled <= a) {
    const int i = first + filled;
    const double before = filled > 0 ? sums[i - 1 - lo] : 0.0;
    sums[i - lo] = before + hypergeom_pdf(i, x);
    filled++;
  }
  std::atomic_ref<int>(*done).store(filled, std::memory_order_release);
  return sums[a - lo];
}

// lower_tail(a, x) into *sum when that sum is formed already: true then.
// Takes no lock: safe while another thread runs lower_tail at x.
bool lower_tail_known(int a, int x, double* sum) {
  const double* sums =
      std::atomic_ref<double*>(lower_tail_cache[x]).load(std::memory_order_acquire);
  if (!sums) return false;
  const int lo = attainable_min(x), from = lower_tail_from[x];
  const int first = a >= from ? from : lo;
  int& done = a >= from ? lower_tail_done[x] : lower_tail_done_below[x];
  if (first + std::atomic_ref<int>(done).load(std::memory_order_acquire) <= a) return false;
  *sum = sums[a - lo];
  return true;
}

// True when P(A = j + 1) <= P(A = j) / 2 for every j >= i at support x:
// the ratio (n - i)(x - i) / ((i + 1)(N - n - x + i + 1)) of two neighbours
// falls as i grows.
bool halves_from(int i, int x) {
  return 2 * (int64_t)(n - i) * (x - i) <= (int64_t)(i + 1) * (N - n - x + i + 1);
}

// Half the gap from u >= 0 to the next double above it: a positive t
// below it added to u leaves u as it is.
double half_ulp(double u) {
  const uint64_t exponent = std::bit_cast<uint64_t>(u) >> 52;
  // Normal u far from the smallest doubles: the gap is 2^(e - 1075).
  if (exponent > 54) return std::bit_cast<double>((exponent - 53) << 52);
  return (std::nextafter(u, INFINITY) - u) / 2;
}

}  // namespace

double hypergeom_pdf(int a, int x) {
  double* row = cache_row(hypergeom_cache, x, n_hypergeom_rows_cache, "hypergeom_pdf",
                          "hypergeom_cache");
  // Entries are read and written as relaxed atomics: threads of a search
  // fill the same row at once (with equal values) outside its lock.
  std::atomic_ref<double> entry(row[a - attainable_min(x)]);
  const double cached = entry.load(std::memory_order_relaxed);
  if (cached != -1.0) return cached;
  double p = exp(log_hypergeom_pdf(a, x));
  entry.store(p, std::memory_order_relaxed);
  return p;
}

double log_hypergeom_pdf(int a, int x) {
  const double* L = loggamma;
  double s1 = (L[x] + log_inv_binom_N_n) + L[N - x];
  double s2 = ((L[n - a] + L[a]) + L[x - a]) + L[N - n - x + a];
  return s1 - s2;
}

namespace {

// ln of the tail sum of P(A = i) for i from a outwards by `step` (-1: down
// to a_min, +1: up to a_max) at support x. The sum is kept as exp(top) *
// scaled, top the largest logarithm seen. The distribution is log-concave:
// once the terms fall, each later ratio of neighbours is at most the last
// one, r, so the terms left sum to at most term * r / (1 - r); the loop
// stops when that is below 2^-60 of the sum. It also stops, returning a
// value of at least `bound`, once one term reaches `bound`: the caller
// wants the smaller tail and already has one of ln `bound`.
double log_tail(int a, int x, int step, double bound) {
  const int end = step < 0 ? attainable_min(x) : attainable_max(x);
  double top = log_hypergeom_pdf(a, x), scaled = 1.0, last = top;
  for (int i = a + step; step < 0 ? i >= end : i <= end; i += step) {
    const double l = log_hypergeom_pdf(i, x);
    if (l > top) {
      scaled = scaled * exp(top - l) + 1.0;
      top = l;
      if (top >= bound) break;
    } else {
      scaled += exp(l - top);
    }
    const double log_ratio = l - last;
    last = l;
    // ln(r / (1 - r)) with 1 - r = -expm1(ln r), exact for r near 1.
    if (log_ratio < 0 && l + log_ratio - log(-expm1(log_ratio)) < top + log(scaled) - 60 * M_LN2)
      break;
  }
  return top + log(scaled);
}

}  // namespace

double log10_fisher_pval(int a, int x) {
  // The tail away from the mode first: it is the small one, and the other,
  // which holds the mode, stops as soon as it is known to be larger.
  const bool below_mode = (double)a * (N + 2) < (double)(x + 1) * (n + 1);
  const int first = below_mode ? -1 : +1;
  const double small = log_tail(a, x, first, HUGE_VAL);
  const double other = log_tail(a, x, -first, small);
  return std::min(small, other) / M_LN10;
}

namespace {

// fisher_pval(a, x) from lower = P(A <= a): the upper tail and the smaller
// of the two. Reads and fills only entries of the row of probabilities of
// x, which must exist (lower_tail makes it), so threads may run it at once.
double pval_from_lower(int a, int x, double lower) {
  const int a_max = attainable_max(x);
  const int lo = attainable_min(x);
  // P(A >= a), summed upwards. The loop stops once the next term is below
  // half a unit in the last place of the sum and every later term is
  // smaller still: adding them would leave the sum as it is. It also stops
  // once the sum reaches the lower tail: adding more can only raise it, so
  // the smaller tail is the lower one (or both are equal).
  double* pdf = std::atomic_ref<double*>(hypergeom_cache[x]).load(std::memory_order_acquire);
  double upper = 0.0;
  bool lower_is_smaller = false;
  for (int i = a; i <= a_max; i++) {
    double t = std::atomic_ref<double>(pdf[i - lo]).load(std::memory_order_relaxed);
    if (t == -1.0) t = hypergeom_pdf(i, x);
    if (i > a && t < half_ulp(upper) && halves_from(i, x)) break;
    upper += t;
    if (upper >= lower) {
      lower_is_smaller = true;
      break;
    }
  }
  return lower_is_smaller || lower < upper ? lower : upper;
}

}  // namespace

double fisher_pval(int a, int x) {
  double* row = cache_row(pval_cache, x, n_pvalue_rows_cache, "fisher_pval", "pval_cache");
  double& entry = row[a - attainable_min(x)];
  if (entry != -1.0) return entry;
  const double p = pval_from_lower(a, x, lower_tail(a, x));
  std::atomic_ref<double>(entry).store(p, std::memory_order_relaxed);
  std::atomic_ref<int64_t>(n_pvalues_computed).fetch_add(1, std::memory_order_relaxed);
  return p;
}

namespace {

// The partial sums of the lower tail of support x belong to x alone, so
// supports share a lock only by chance; a thread that finds it held sums
// what it needs alone instead of waiting.
struct alignas(64) SpinLock {
  std::atomic<bool> held{false};
};
SpinLock support_locks[64];

// An entry of pval_cache that a thread has claimed and is computing.
constexpr double kClaimed = -2.0;

// lower_tail(a, x) without waiting for another thread: a sum already
// formed is read; one not formed yet is formed (and kept) under the lock of
// the support when it is free, and summed alone, in the same order, when
// another thread holds it.
double lower_tail_shared(int a, int x) {
  double lower;
  if (lower_tail_known(a, x, &lower)) return lower;
  std::atomic<bool>& held = support_locks[x & 63].held;
  if (!held.load(std::memory_order_relaxed) && !held.exchange(true, std::memory_order_acquire)) {
    lower = lower_tail(a, x);
    held.store(false, std::memory_order_release);
    return lower;
  }
  const int lo = attainable_min(x);
  const double* sums =
      std::atomic_ref<double*>(lower_tail_cache[x]).load(std::memory_order_acquire);
  const int from = sums ? lower_tail_from[x] : forget_point(x);
  double sum = 0.0;
  for (int i = a >= from ? from : lo; i <= a; i++) sum = sum + hypergeom_pdf(i, x);
  return sum;
}

// fisher_pval(a, x) without waiting for another thread and without
// entering it in the cache.
double pval_shared(int a, int x) {
  // The row of probabilities first: pval_from_lower reads it.
  cache_row(hypergeom_cache, x, n_hypergeom_rows_cache, "hypergeom_pdf", "hypergeom_cache");
  return pval_from_lower(a, x, lower_tail_shared(a, x));
}

}  // namespace

bool fisher_pval_try(int a, int x, double* p, int64_t* computed) {
  double* row = cache_row(pval_cache, x, n_pvalue_rows_cache, "fisher_pval", "pval_cache");
  std::atomic_ref<double> entry(row[a - attainable_min(x)]);
  double v = entry.load(std::memory_order_acquire);
  if (v == -1.0 && entry.compare_exchange_strong(v, kClaimed, std::memory_order_acquire)) {
    // Claimed: this thread computes it and counts it.
    v = pval_shared(a, x);
    entry.store(v, std::memory_order_release);
    ++*computed;
  }
  if (v < 0) return false;
  *p = v;
  return true;
}

double fisher_pval_alone(int a, int x) {
  const double* row = std::atomic_ref<double*>(pval_cache[x]).load(std::memory_order_acquire);
  const double v =
      std::atomic_ref<const double>(row[a - attainable_min(x)]).load(std::memory_order_acquire);
  return v >= 0 ? v : pval_shared(a, x);
}

void computed_pvalues(std::vector<PvalueEntry>* out) {
  for (int x = 0; x <= N; x++) {
    const double* row = pval_cache[x];
    if (!row) continue;
    const int lo = attainable_min(x), width = attainable_max(x) - lo + 1;
    for (int i = 0; i < width; i++)
      if (row[i] >= 0) out->push_back({x, lo + i, row[i]});
  }
}

void install_pvalue(int a, int x, double p) {
  // fisher_pval makes the row of probabilities of a support whenever it
  // computes a p-value there.
  cache_row(hypergeom_cache, x, n_hypergeom_rows_cache, "hypergeom_pdf", "hypergeom_cache");
  double* row = cache_row(pval_cache, x, n_pvalue_rows_cache, "fisher_pval", "pval_cache");
  double& entry = row[a - attainable_min(x)];
  if (entry != -1.0) return;
  entry = p;
  n_pvalues_computed++;
}

}  // namespace permsig
