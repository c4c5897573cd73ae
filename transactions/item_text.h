// The miners' way from items to text: the decimal text of a number, and
// the table of the text of every item that can be written, by rank.
//
// A rank is an item value's place among all values that can be written,
// ascending: the kept items of a database and the items held by every
// transaction (Database::common_items, distinct from the kept ones, as
// prepare_database makes them). Writing the ranks of an itemset in
// ascending order writes its items in ascending numeric order.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "database.h"

namespace fim {

// Writes the decimal digits of v to p (at most 20); returns their number.
inline int put_decimal(uint64_t v, char* p) {
  return static_cast<int>(std::to_chars(p, p + 20, v).ptr - p);
}

// Each rank's text is the decimal value and the separator that follows it
// in a line or key, in a slot of kSlot bytes whose last byte is the text's
// length: writing an item is one fixed-size copy of its slot, then a step
// by that length.
class ItemText {
 public:
  static constexpr size_t kSlot = 24;  // 20 digits, the separator, padding, the length

  // The texts of the kept and common items of `db`, each followed by
  // `separator`.
  ItemText(const Database& db, char separator);

  // Number of ranks: kept and common items.
  uint32_t size() const { return static_cast<uint32_t>(length_.size()); }
  const char* slot(uint32_t rank) const { return &text_[size_t{rank} * kSlot]; }
  // Length of the text of `rank`, the separator included.
  uint32_t length(uint32_t rank) const { return length_[rank]; }
  // Rank and text length of kept item `item` of the database.
  uint32_t rank(uint32_t item) const { return rank_[item]; }
  uint32_t item_length(uint32_t item) const { return item_length_[item]; }
  // Ranks of the common items, ascending: they are in every itemset.
  const std::vector<uint32_t>& common_ranks() const { return common_; }
  // Length of the texts of all ranks together: no itemset's text is longer.
  uint64_t total_length() const { return total_; }

 private:
  std::vector<uint32_t> rank_, item_length_, common_, length_;
  std::vector<char> text_;
  uint64_t total_ = 0;
};

}  // namespace fim
