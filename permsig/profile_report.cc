/*
 * Collects the run's timings, counters and memory figures into one record and prints them as the
 * closing profile. profile_figures copies globals kept by the other modules, folds in what the
 * caller passes as extra, and gets the two size estimates from the memory helpers; print_profile
 * then formats that record without reading any global. The figures are a snapshot, so the end
 * times must be set before they are gathered.
 */
#include "profile_report.h"

#include <algorithm>
#include <cstdio>

#include "fisher.h"
#include "labels.h"
#include "patterns.h"
#include "timing.h"
#include "wy.h"

namespace permsig {

double store_memory_mb(int64_t n_transactions, int64_t n_lists, int n_trans) {
  // 4 bytes per index, 8 per list pointer and per entry of the support table.
  int64_t bytes = 4 * (n_transactions + 2 * (n_lists + (int64_t)(n_trans + 1)));
  // The factor is 2^-20, so one MB is 1048576 bytes. With 1000 indices, 100 lists and N = 99,
  // bytes is 4 * (1000 + 2 * 200) = 5600, about 0.0053 MB.
  return (double)(uint64_t)bytes * 9.5367431640625e-07;
}

double cache_memory_mb(int64_t pvalue_rows, int64_t hypergeom_rows, int n_pos, int n_trans) {
  // One double per cached entry, one pointer per entry of both row tables.
  // 2 N + 2 is a 32-bit int; formed unsigned so that a huge N wraps
  // instead of overflowing.
  int two_tables = (int)(2u * (unsigned)n_trans + 2u);
  // Rows of both caches have n_pos + 1 entries, so only their sum matters: 3 and 2 rows with n_pos
  // = 4 and N = 9 give 8 * (5 * 5 + 20) = 360 bytes.
  int64_t bytes = 8 * ((pvalue_rows + hypergeom_rows) * (int64_t)(n_pos + 1) +
                       (int64_t)two_tables);
  return (double)(uint64_t)bytes * 9.5367431640625e-07;
}

ProfileFigures profile_figures(const ProfileExtra& extra) {
  ProfileFigures f;
  f.total = (time_program_end - time_program_init) + (time_program_end_ch - time_program_init_ch) +
            extra.total;
  f.initialisation = time_initialisation + extra.initialisation;
  f.mining = time_mining;
  f.fileio = time_fileio;
  f.minpval = time_minpval;
  f.cell_counts = n_cellcounts_computed;
  f.dataset_frq = effective_total_dataset_frq;
  f.pvalues = n_pvalues_computed;
  f.termination = time_termination;
  // Peaks are combined by maximum, whereas extra times are added: high-water marks need not
  // coincide, so a sum could overstate them.
  f.peak = std::max(measurePeakMemory(), extra.peak);
  // Counts levels marked queried; lists mined ahead but not yet announced are left out, here and
  // in store_mb.
  f.lists = n_itemsets_in_memory;
  f.transactions = n_transactions_in_memory;
  f.store_mb = store_memory_mb(n_transactions_in_memory, n_itemsets_in_memory, N);
  f.hypergeom_rows = n_hypergeom_rows_cache;
  f.pvalue_rows = n_pvalue_rows_cache;
  f.cache_mb = cache_memory_mb(n_pvalue_rows_cache, n_hypergeom_rows_cache, n, N);
  f.peak_children = std::max(measurePeakMemoryChildren(), extra.peak_children);
  return f;
}

void print_profile(const ProfileFigures& f) {
  printf("\nCODE PROFILING\n");
  printf("Total execution time: %f (s).\n", f.total);
  printf("\t Initialisation time: %f (s).\n", f.initialisation);
  printf("\t Mining time: %f (s).\n", f.mining);
  printf("\t File I/O time: %f (s).\n", f.fileio);
  printf("\t Time computing cell-counts and P-values: %f (s).\n", f.minpval);
  printf("\t\t Number of cell-counts computed: %lld.\n", (long long)f.cell_counts);
  printf("\t\t Total dataset frequency: %lld.\n", (long long)f.dataset_frq);
  printf("\t\t Number of P-values computed: %lld.\n", (long long)f.pvalues);
  printf("\t Time to terminate algorithm: %f (s).\n", f.termination);
  printf("\n");
  // Peaks are printed as measured, without conversion, hence the unit named per platform.
  printf("Peak memory consumption: %lld (KB in Linux, B in Mac OS X).\n", (long long)f.peak);
  printf("\t Number of transaction lists in memory: %lld\n", (long long)f.lists);
  printf("\t Number of transactions in memory: %lld\n", (long long)f.transactions);
  printf("\t\t Memory consumption of transaction keeping: %f (MB).\n", f.store_mb);
  printf("\t Number of rows in Hypergeom PDF cache: %lld\n", (long long)f.hypergeom_rows);
  printf("\t Number of rows in P-value cache: %lld\n", (long long)f.pvalue_rows);
  printf("\t\t Memory consumption of caches: %f (MB).\n", f.cache_mb);
  printf("Peak memory consumption of children processes: %lld (KB in Linux, B in Mac OS X).\n",
         (long long)f.peak_children);
  printf("\n");
}

}  // namespace permsig
