// The itemset block of a collection, held compactly for sorting: the
// second stage of setrank's normal form, after the key rewrite (sort_itms).
//
// Keys are stored back to back in one text arena, exactly as they will be
// written; each itemset costs 16 bytes beside its key text. Sorting puts the
// itemsets in normal form: decreasing support, then shorter key text, then
// reading order (so equal itemsets keep their input order). Keys of any
// length are held; an allocation that fails throws std::bad_alloc.
// REQUIRES: itemsets are added (key_space, then add) before `sort`, and
// read (for_each) after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "page_block.h"
#include "velora.h"

namespace setrank {

using velora::count;
using velora::PageBlock;

class ItemsetList {
 public:
  // Reserves room for the block of an input of `input_bytes` bytes. Only the
  // pages that are used become resident, so an overestimate costs nothing;
  // if the room can't be had, the list grows on demand instead.
  void reserve(size_t input_bytes);

  // Returns where the next key is to be written, with room for `max_len`
  // bytes; `add` then takes the key that ends at the given end.
  char* key_space(size_t max_len) {
    if (arena_.size() - used_ < max_len) grow(max_len);
    return arena_.data() + used_;
  }
  void add(const char* key_end, count supp);

  // Length of the longest key.
  size_t max_key_length() const { return max_len_; }

  size_t size() const { return entries_.size(); }

  // Sorts into normal form.
  void sort();

  // Calls f(key, support) for each itemset in order.
  template <typename F>
  void for_each(F f) const {
    // After sorting, keys are read in random order from the arena: fetch
    // them some entries ahead so that the cache misses overlap.
    constexpr size_t kAhead = 16;
    const size_t n = entries_.size();
    for (size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) __builtin_prefetch(arena_.data() + offset(entries_[i + kAhead]));
      const Entry& e = entries_[i];
      f(std::string_view(arena_.data() + offset(e), length(e)), e.supp);
    }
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

  void grow(size_t min_room);
  void reallocate(size_t capacity);

  // The arena is on huge pages where the system allows it: keys are read in
  // random order after sorting, and small pages would cost a page-table walk
  // per key.
  PageBlock arena_;
  size_t used_ = 0, max_len_ = 0;
  std::vector<Entry> entries_;
  // Lengths of keys of kLongKey characters or more, by offset.
  std::unordered_map<std::uint64_t, std::uint64_t> long_lengths_;
};

}  // namespace setrank
