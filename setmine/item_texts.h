// The text of the items of a collection: every item value that can be
// written, by rank, as it appears in a key of the chosen form.
//
// REQUIRES: the database's kept items and common items are distinct
// values, as the database builder makes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "database.h"

namespace setmine {

// The two forms of a collection: plain text lines, or one JSON object.
enum class Form { kPlain, kJson };

// The text of every item that can be written, indexed by its rank among
// the item values (kept items of the database and common items) in
// ascending order: the decimal value and the separator that follows it in
// a key (a space in plain keys, "_" in JSON keys).
class ItemTexts {
 public:
  static constexpr size_t kSlot = 24;  // 20 digits, the separator, padding

  ItemTexts(const fim::Database& db, Form form);

  // Rank and text length (separator included) of kept item `item`.
  uint32_t rank(uint32_t item) const { return rank_[item]; }
  uint32_t item_length(uint32_t item) const { return item_length_[item]; }
  const std::vector<uint32_t>& common_ranks() const { return common_; }
  const char* slot(uint32_t rank) const { return &text_[size_t{rank} * kSlot]; }
  uint32_t length(uint32_t rank) const { return length_[rank]; }
  uint32_t size() const { return static_cast<uint32_t>(length_.size()); }
  // Length of the key of all items together: no key is longer.
  uint64_t total_length() const { return total_; }

 private:
  std::vector<uint32_t> rank_, item_length_, common_, length_;
  std::vector<char> text_;
  uint64_t total_ = 0;
};

}  // namespace setmine
