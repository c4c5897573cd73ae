// Item names and their numbers.
//
// StringTable maps distinct byte strings to dense indices 0, 1, ... in order
// of insertion (open addressing, keys kept in one arena), the lookup every
// cell of a table and every name of a basket goes through. ItemDictionary
// numbers items from 1 in order of first appearance and writes them as
// PREFIX.items: the header line "item<TAB>name", then one line per item, its
// number, a tab and its name in the form of name_text.h. read_items reads
// such a file back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "output.h"

namespace setcode {

class StringTable {
 public:
  static constexpr uint32_t kAbsent = UINT32_MAX;

  StringTable();

  // The index of `key`, or kAbsent.
  uint32_t find(std::string_view key) const { return slots_[probe(key, hash(key))].index; }

  // The index of `key`, inserted first if it is new (`inserted` tells).
  uint32_t insert(std::string_view key, bool* inserted = nullptr);

  std::string_view key(uint32_t index) const {
    return std::string_view(arena_.data() + starts_[index], starts_[index + 1] - starts_[index]);
  }
  uint32_t size() const { return static_cast<uint32_t>(starts_.size() - 1); }

  static uint64_t hash(std::string_view key);

 private:
  // 8 bytes a slot: the high half of the hash (the low bits place it) and
  // the index, so that a table of thousands of values stays in the cache.
  struct Slot {
    uint32_t tag = 0;
    uint32_t index = kAbsent;
  };
  static uint32_t tag(uint64_t h) { return static_cast<uint32_t>(h >> 32); }
  size_t probe(std::string_view key, uint64_t h) const {
    size_t i = h & mask_;
    const uint32_t t = tag(h);
    while (slots_[i].index != kAbsent &&
           (slots_[i].tag != t || this->key(slots_[i].index) != key))
      i = (i + 1) & mask_;
    return i;
  }
  void grow();

  std::vector<Slot> slots_;
  size_t mask_;
  std::string arena_;
  std::vector<uint64_t> starts_{0};
};

// The header line of PREFIX.items, without its line end.
inline constexpr std::string_view kItemsHeader = "item\tname";

class ItemDictionary {
 public:
  // The number of the item `name`, numbered now if it is new (`added`
  // tells).
  uint32_t number(std::string_view name, bool* added = nullptr) {
    return names_.insert(name, added) + 1;
  }
  uint32_t size() const { return names_.size(); }
  std::string_view name(uint32_t number) const { return names_.key(number - 1); }

  // Writes the whole of PREFIX.items to `out`.
  void write(velora::OutputBuffer& out) const;

 private:
  StringTable names_;
};

// Writes one line of PREFIX.dat: the item numbers `sorted` (ascending, each
// once) separated by spaces. False after a failed write.
bool put_transaction(velora::OutputBuffer& dat, const std::vector<uint32_t>& sorted);

// The names of PREFIX.items at `path`, by number. Throws Error naming the
// line of a malformed file.
using ItemNames = std::unordered_map<uint64_t, std::string>;
ItemNames read_items(const std::string& path);

}  // namespace setcode
