// The mining core: writes the transaction set of every closed itemset whose
// support s satisfies min_support <= s <= max_support, each exactly once.
//
// Closed itemsets are enumerated by prefix-preserving closure extension: a
// closed itemset P with core item c is extended by an item k > c, the
// extension's closure Q is taken, and Q is kept only when it adds no item
// below k that P lacks. Every closed itemset is reached exactly once from
// the closure of the empty itemset, with memory bounded by the data size
// times the depth of the search. Two cores implement it:
//
//   * bitmap core: one bit column per item over the transactions, for dense
//     data where the columns take no more room than the item lists;
//   * list core: occurrence delivery over item lists with conditional
//     databases (items that cannot matter removed, transactions that agree
//     on every remaining extension item merged), for sparse data.
//
// The closure of the empty itemset (every transaction) is written by
// mine_closed itself, the cores write everything below it.
#pragma once

#include <cstdint>
#include <optional>

#include "core_choice.h"
#include "database.h"
#include "output_writer.h"
#include "parallel_search.h"

namespace fim {

struct SupportRange {
  uint32_t min_support;  // >= 1
  uint32_t max_support;  // >= min_support, <= number of transactions
};

// The range to mine for the command-line supports over n transactions:
// max(1, min_support) .. min(max_support, n); nullopt when it is empty.
std::optional<SupportRange> support_range(int64_t min_support,
                                          int64_t max_support, uint32_t n);

// Writes every closed itemset of `db` with support in `range` to `out`,
// on par.threads threads (parallel_search.h), the same bytes for any count.
// REQUIRES: db was prepared with range.min_support. Consumes `db`.
void mine_closed(Database&& db, SupportRange range, OutputWriter& out,
                 Core core = Core::kAuto, const Parallel& par = {});

// The two cores. They write every closed itemset except the closure of the
// empty itemset. Same requirements as mine_closed.
void mine_bitmap(Database&& db, SupportRange range, OutputWriter& out,
                 const Parallel& par = {});
void mine_lists(Database&& db, SupportRange range, OutputWriter& out,
                const Parallel& par = {});

}  // namespace fim
