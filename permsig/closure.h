// The items of closed itemsets worked out from the transactions file, for
// a miner that writes only their transaction lists: the items of a closed
// itemset are exactly those held by every one of its transactions. The
// file is read by the rules of the toolkit's miner (transaction_reader.h
// of transactions/), so the items are the very values that miner writes.
#pragma once

#include <cstdint>
#include <vector>

namespace permsig {

// Reads the transactions file `path` for closure_items. A file that cannot
// be read, breaks the format or does not hold `n_transactions`
// transactions ends the process with status 1 and one line "Error in
// function <fn>: ..." giving the reason.
void load_closure_transactions(const char* fn, const char* path, int64_t n_transactions);

// The item values held by every transaction of tids[0 .. x), ascending,
// into *items (replacing what it held). Costs the lengths of those
// transactions.
// REQUIRES: load_closure_transactions has run; x >= 1; every index is
// below its n_transactions.
void closure_items(const int* tids, int x, std::vector<uint64_t>* items);

// Releases what load_closure_transactions read.
void release_closure_transactions();

}  // namespace permsig
