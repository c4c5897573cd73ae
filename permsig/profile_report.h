// The profiling report that ends a permsig run: the CPU-time figures of
// timing.h, the counters of the search (wy.h), of the Fisher caches
// (fisher.h) and of the pattern store (patterns.h), the peak memory of the
// process and of its children, and two memory estimates computed from the
// counters.
//
// The estimates are byte counts formed in signed 64-bit arithmetic, read as
// unsigned and scaled by 2^-20:
//   store  = 4 (indices + 2 (lists + (N + 1)))
//   caches = 8 ((pvalue rows + hypergeom rows) (n + 1) + (2 N + 2))
// where N + 1, n + 1 and 2 N + 2 are 32-bit ints (2 N + 2 wraps for a huge N).
#pragma once

#include <cstdint>

namespace permsig {

// What other processes of a shared search add to the report: their
// own and children's CPU time up to the end of their search, their
// initialisation, and the largest peaks among them (0: none).
struct ProfileExtra {
  double total = 0;
  double initialisation = 0;
  int64_t peak = 0;
  int64_t peak_children = 0;
};

// Every figure of the report, taken once, so that the report and the
// summary file (summary_file.h) show the same values. Times are CPU
// seconds, peaks raw ru_maxrss (KiB on Linux), the estimates MB (2^20
// bytes).
struct ProfileFigures {
  double total = 0, initialisation = 0, mining = 0, fileio = 0, minpval = 0;
  int64_t cell_counts = 0, dataset_frq = 0, pvalues = 0;
  double termination = 0;
  int64_t peak = 0, lists = 0, transactions = 0;
  double store_mb = 0;
  int64_t hypergeom_rows = 0, pvalue_rows = 0;
  double cache_mb = 0;
  int64_t peak_children = 0;
};

// The figures as they stand, with `extra` added to the total and
// initialisation times and the peaks the larger of this process's and
// extra's.
// REQUIRES: the run's figures are final (after the termination phase).
ProfileFigures profile_figures(const ProfileExtra& extra = ProfileExtra());

// Prints the report of `f` on standard output.
void print_profile(const ProfileFigures& f);

// The two memory estimates, in MB.
double store_memory_mb(int64_t n_transactions, int64_t n_lists, int n_trans);
double cache_memory_mb(int64_t pvalue_rows, int64_t hypergeom_rows, int n_pos, int n_trans);

}  // namespace permsig
