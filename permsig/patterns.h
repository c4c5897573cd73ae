// The pattern store: the transaction lists of the closed itemsets, by
// support, loaded from the miner (miner.h, miner_output.h) one support level
// at a time and only once per level.
//
// A level is either not queried (frq_queried_lcm[s] = 0, no lists) or
// queried (1, with frq_cnt[s] lists); it becomes queried once and stays so
// until end_frequent_patterns. The lists of one support lie back to back in
// one block of frq_cnt[s] * s ints owned by trans_per_frq[s][0]; list k
// starts s * k ints further. After every completed load:
//   trans_per_frq[s] != nullptr  <=>  frq_queried_lcm[s] && frq_cnt[s] >= 1
//   n_itemsets_in_memory     = sum of frq_cnt[s] over the queried s
//   n_transactions_in_memory = sum of s * frq_cnt[s] over the queried s
// Indices are 0-based transactions (positions in labels and labels_perm),
// distinct within a list, in the order the miner wrote them.
#pragma once

#include <cstdint>

namespace permsig {

// Per-support tables, N + 1 entries each (index = support 0..N): the lists,
// their number, and whether the level has been asked of the miner.
extern int*** trans_per_frq;
extern int* frq_cnt;
extern unsigned char* frq_queried_lcm;
// 1 once the miner's lists of support s are in the tables, whether or not
// a walk has asked for the level yet (frq_queried_lcm and the counters
// follow when one does). Every queried level is mined.
extern unsigned char* frq_mined;

// Size of the store: lists and transaction indices held, over all levels.
extern int64_t n_itemsets_in_memory;
extern int64_t n_transactions_in_memory;

// Life of the store. init_frequent_patterns remembers both paths for the
// miner and creates the three tables empty; end_frequent_patterns releases
// every level and the tables.
// REQUIRES: N is set (permutation_init); both paths outlive the store.
void init_frequent_patterns(const char* tmp_filename, const char* transactions_file);
void end_frequent_patterns();

// Loading. load_patterns_first mines every support from sigma_lamp (taken
// as 0 when negative) up to N in one run and marks them all queried (none
// when sigma_lamp > N, and then the miner is not run); load_patterns mines
// exactly one support. Both print what the store holds afterwards.
// load_patterns_first runs `while_mining` (when given) once, while its
// miner runs (or before it would, when none is run).
// REQUIRES: for load_patterns, frq_queried_lcm[support] == 0.
void load_patterns_first(int sigma_lamp, void (*while_mining)() = nullptr);
void load_patterns(int support);

// The two halves of load_patterns, for a search that mines ahead of its
// walks: mine_levels reads the lists of supports lo..hi into the tables
// and marks them mined, adding the miner's time to *mining and this
// thread's reading time to *fileio, and prints nothing; announce_level
// prints the loading lines of a mined level, marks it queried and adds its
// `count` lists to the counters, at the moment the sequential walk would
// have loaded it (the level may have been mined by another process of a
// shared search, which gives the count; it is frq_cnt[support] when the
// level is mined here).
// REQUIRES: for mine_levels, no support of lo..hi is mined yet; for
// announce_level, the support is not queried.
void mine_levels(int lo, int hi, double* mining, double* fileio);
void announce_level(int support, int count);

}  // namespace permsig
