// Database preparation: turns the parsed transactions into the form both
// mining cores start from.
//
// Items whose support is below the minimum support can be in no written
// closed itemset and are removed. Items held by every transaction belong to
// the closure of the empty itemset and change no transaction set, so they
// are removed too. The remaining items are renumbered 0 .. n_items - 1 in
// order of increasing support (ties by first appearance), which keeps the
// conditional databases of the early, large branches small. Every
// transaction keeps its index; its items are sorted ascending.
#pragma once

#include <cstdint>
#include <vector>

#include "transaction_reader.h"

namespace fim {

struct Database {
  uint32_t n_transactions = 0;
  uint32_t n_items = 0;
  std::vector<uint64_t> offsets{0};  // n_transactions + 1 entries
  std::vector<uint32_t> items;       // ascending within each transaction
  std::vector<uint32_t> support;     // support of each item, non-decreasing
  // Item values as read: of each kept item, and of the items held by every
  // transaction (ascending), which belong to every closed itemset.
  std::vector<uint64_t> item_value;
  std::vector<uint64_t> common_items;

  uint64_t n_occurrences() const { return items.size(); }
};

// REQUIRES: min_support >= 1. Consumes `tr` (its storage is reused).
Database prepare_database(Transactions&& tr, uint32_t min_support);

}  // namespace fim
