// Westfall-Young permutation search: threshold levels, the scan of one
// support under the current permutation, the search of one permutation,
// and the corrected threshold with the results block.
#pragma once

#include <cstdint>

extern double alpha;
extern int j_perm;
extern double* min_pval;
extern int* sl1;
extern int* sl2;
extern int k_th;
extern double delta;
extern int flag;
extern unsigned char* flag_frq_examined;
extern int min_support_across_permutations;
extern int64_t n_cellcounts_computed;
extern int64_t effective_total_dataset_frq;

// Sets up this search and the Fisher test tables; N, n and J must be set.
void wy_init(double target_fwer);
// Builds level k_th - 1 from level k_th and makes it current.
void decrease_threshold();
// Smallest p-value over the patterns of support x under labels_perm, 1.0
// if there are none, -1.0 if x was already processed in this permutation.
double processItemsets(int x);
// Search of permutation j_perm, with its report lines.
void computeMinPval();

// Termination, in three steps so that work needing the Fisher caches (the
// significant itemsets) can run between the threshold and the release:
// wy_threshold sorts min_pval and sets significance_threshold and
// n_perm_at_threshold; wy_print_results prints the results block from
// them; wy_release frees this search's and the Fisher test's tables.
// wy_end runs the three in order.
extern double significance_threshold;  // the corrected threshold t
extern int n_perm_at_threshold;        // permutations with minimum <= t
void wy_threshold();
void wy_print_results();
void wy_release();
void wy_end();
// qsort comparison of two doubles, ascending.
int doublecomp(const void* p, const void* q);

// The corrected threshold read off the J sorted minima at level alpha,
// and the number c of permutations whose minimum is at most it.
void corrected_threshold(const double* sorted_min_pval, int n_perm, double target_fwer,
                         double* threshold, int* count);
