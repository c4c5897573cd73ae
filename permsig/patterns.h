// The pattern store: transaction lists of the closed itemsets, by support,
// read from the output file of the external miner fim_closed.
#pragma once

#include <cstdint>
#include <string>

extern int*** trans_per_frq;           // per support: pointers to the lists
extern int* frq_cnt;                   // per support: number of lists
extern unsigned char* frq_queried_lcm;  // per support: 1 once mined
extern int64_t n_itemsets_in_memory;
extern int64_t n_transactions_in_memory;
extern const char* tmp_filename_lcm;
extern const char* trans_database_filename;

// Remembers both paths and creates the three per-support tables.
void init_frequent_patterns(const char* tmp_filename, const char* transactions_file);
// Mines and loads every support from sigma_lamp (at least 0) to N.
void load_patterns_first(int sigma_lamp);
// Mines and loads exactly one support level.
void load_patterns(int support);
// First pass: counts lines per support and creates the lists of every
// support not yet queried. Every line's support must lie in
// [min_support, max_support], the range asked of the miner.
void allocate_space_next_read(const char* path, int min_support, int max_support);
// Second pass: copies every line into its list.
void load_transactions(const char* path);
// Releases every list block, pointer array and the three tables.
void end_frequent_patterns();

// The miner executable to start: "../permsig_brindle_cache/fim_closed" if
// an executable file is there, else that path resolved against the
// directory of the running executable.
std::string miner_path();
