// The profiling report of permsig.
#pragma once

#include <cstdint>

// Prints the profiling report.
void profileCode();
// Size of the pattern store in MB, from its counters.
double store_memory_mb(int64_t n_transactions, int64_t n_lists, int n_trans);
// Size of the two Fisher caches in MB, from their row counters.
double cache_memory_mb(int64_t pvalue_rows, int64_t hypergeom_rows, int n_pos, int n_trans);
