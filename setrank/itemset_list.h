// The itemset block of a collection, held compactly for sorting.
//
// Keys are stored back to back in one text arena, exactly as they will be
// written; each itemset costs 16 bytes beside its key text. Sorting puts the
// itemsets in normal form: decreasing support, then shorter key text, then
// reading order (so equal itemsets keep their input order).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velora.h"

namespace velora {

class ItemsetList {
 public:
  // Reserves room for the block of an input of `input_bytes` bytes. Only the
  // pages that are used become resident, so an overestimate costs nothing.
  void reserve(size_t input_bytes);

  // The arena that the next key is appended to.
  std::string& arena() { return arena_; }

  // Adds the itemset whose key text is the arena from `key_start` to its end.
  void add(size_t key_start, count supp);

  size_t size() const { return entries_.size(); }

  // Sorts into normal form.
  void sort();

  // Calls f(key, support) for each itemset in order.
  template <typename F>
  void for_each(F f) const {
    for (const Entry& e : entries_)
      f(std::string_view(arena_.data() + offset(e), length(e)), e.supp);
  }

 private:
  struct Entry {
    count supp;
    std::uint64_t packed;  // key length (24 bits) above key offset (40 bits)
  };
  static constexpr int kOffsetBits = 40;
  static constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kOffsetBits) - 1;
  static constexpr std::uint64_t kLongKey = (std::uint64_t{1} << 24) - 1;

  static std::uint64_t offset(const Entry& e) { return e.packed & kOffsetMask; }
  std::uint64_t length(const Entry& e) const {
    const std::uint64_t len = e.packed >> kOffsetBits;
    return len != kLongKey ? len : long_lengths_.at(offset(e));
  }

  std::string arena_;
  std::vector<Entry> entries_;
  // Lengths of keys of kLongKey characters or more, by offset.
  std::unordered_map<std::uint64_t, std::uint64_t> long_lengths_;
};

}  // namespace velora
