// Independent reference for the mining tests: enumerates every subset of
// the items, takes the set of transactions that contain it, and keeps the
// distinct sets whose size lies in the range. Small inputs only (at most 20
// distinct items).
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

namespace fim_test {

using TidList = std::vector<uint32_t>;
using Rows = std::vector<std::vector<uint64_t>>;  // raw item values

// Every distinct transaction set T(X) over all itemsets X, ascending
// indices, the empty set included.
inline std::set<TidList> all_transaction_sets(const Rows& rows) {
  std::map<uint64_t, int> bit_of;
  for (const auto& row : rows)
    for (uint64_t v : row) bit_of.emplace(v, 0);
  if (bit_of.size() > 20) throw std::logic_error("too many items");
  int next = 0;
  for (auto& [value, bit] : bit_of) bit = next++;
  std::vector<uint32_t> masks;
  for (const auto& row : rows) {
    uint32_t m = 0;
    for (uint64_t v : row) m |= uint32_t{1} << bit_of[v];
    masks.push_back(m);
  }
  std::set<TidList> result;
  for (uint32_t x = 0; x < (uint32_t{1} << next); ++x) {
    TidList tids;
    for (uint32_t t = 0; t < masks.size(); ++t)
      if ((masks[t] & x) == x) tids.push_back(t);
    result.insert(tids);
  }
  return result;
}

// The sets of all_transaction_sets() whose size s satisfies
// max(1, min_support) <= s <= max_support.
inline std::set<TidList> in_range(const std::set<TidList>& sets,
                                  int64_t min_support, int64_t max_support) {
  const int64_t low = std::max<int64_t>(1, min_support);
  std::set<TidList> result;
  for (const auto& tids : sets) {
    const int64_t s = static_cast<int64_t>(tids.size());
    if (s >= low && s <= max_support) result.insert(tids);
  }
  return result;
}

inline std::set<TidList> brute_force_closed(const Rows& rows,
                                            int64_t min_support,
                                            int64_t max_support) {
  return in_range(all_transaction_sets(rows), min_support, max_support);
}

}  // namespace fim_test
