// The pattern store: transaction lists of the closed itemsets, by support,
// read from the output file of the external miner fim_closed (miner.h).
#pragma once

#include <cstdint>

#include "miner.h"

extern int*** trans_per_frq;           // per support: pointers to the lists
extern int* frq_cnt;                   // per support: number of lists
extern unsigned char* frq_queried_lcm;  // per support: 1 once mined
extern int64_t n_itemsets_in_memory;
extern int64_t n_transactions_in_memory;
// Support range asked of the miner for the file being read: every line of
// its output must have a support in [requested_min_support,
// requested_max_support]. Set by the load routines; 0..N after
// init_frequent_patterns.
extern int requested_min_support;
extern int requested_max_support;

// Remembers both paths and creates the three per-support tables.
void init_frequent_patterns(const char* tmp_filename, const char* transactions_file);
// Mines and loads every support from sigma_lamp (at least 0) to N.
void load_patterns_first(int sigma_lamp);
// Mines and loads exactly one support level.
void load_patterns(int support);
// First pass: counts lines per support and creates the lists of every
// support not yet queried. Every line's support must lie in the requested
// range.
void allocate_space_next_read(const char* path);
// Second pass: copies every line into its list. The indices of a line must
// be distinct transactions.
void load_transactions(const char* path);
// Releases every list block, pointer array and the three tables.
void end_frequent_patterns();
