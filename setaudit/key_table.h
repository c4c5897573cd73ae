// A hash map from itemset key (bytes) to a double, built for the comparison:
// millions of entries with short keys, all added first, then looked up and
// removed.
//
// Entries live as records in a chunked arena, in the order they were added:
// a live flag, a length prefix, the key bytes and the value. `build` indexes
// them once, in open addressing with linear probing over 8-byte slots that
// hold a 16-bit hash tag and the record's handle, so a probe touches the
// arena only when the tag matches. Building once, sized for the final
// count, avoids rehashing while loading; removal clears the record's flag and
// leaves a tombstone slot. That is 11.4 bytes of slots per entry plus the
// record, instead of two or three allocations per entry of a node-based map.
//
// REQUIRES: `add` only before `build`; `take`, `size` and the listing only
// after it. Allocation failures throw std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "page_block.h"

namespace setaudit {

// The hash of a key, as the table uses it.
uint64_t hash_key(std::string_view key);

class KeyTable {
 public:
  KeyTable() = default;
  KeyTable(const KeyTable&) = delete;
  KeyTable& operator=(const KeyTable&) = delete;
  KeyTable(KeyTable&&) = default;
  KeyTable& operator=(KeyTable&&) = default;

  // Adds `key` with `value`. A key added twice keeps its first value: the
  // later records are dropped by `build`. Only before `build`.
  void add(std::string_view key, double value) { append_record(key, value); }

  // Indexes the records added so far; afterwards the table is only read and
  // entries are only removed.
  void build();

  // If `key` is present, removes it, stores its value in `value` and
  // returns true.
  bool take(std::string_view key, uint64_t hash, double& value);
  bool take(std::string_view key, double& value) {
    return take(key, hash_key(key), value);
  }

  // Ask the processor to fetch what a lookup of `hash` will read, so that
  // the lookups of a batch of keys overlap their cache misses: first the
  // slot where the probe begins, then (once that slot has arrived) the
  // record that its tag points to.
  void prefetch_slot(uint64_t hash) const {
    if (cap_ != 0) __builtin_prefetch(slots_ + home(hash));
  }
  void prefetch_record(uint64_t hash) const;

  // True if `key` is present (for tests).
  bool contains(std::string_view key) const;

  // Live entries; only after `build`.
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The entries, sorted by key in byte order. The views point into the
  // table and stay valid while it is not modified.
  std::vector<std::pair<std::string_view, double>> sorted_entries() const;

 private:
  static constexpr uint64_t kEmpty = 0;
  static constexpr uint64_t kTomb = ~uint64_t{0};
  static constexpr int kPosBits = 28;  // offset inside a chunk
  static constexpr size_t kFirstChunk = size_t{256} << 10;
  static constexpr size_t kLastChunk = size_t{32} << 20;
  // Handles are chunk << kPosBits | offset and must stay below 2^48 - 1.
  static constexpr size_t kMaxChunks = (size_t{1} << 20) - 1;

  static uint64_t handle_of(uint64_t slot) {
    return (slot & ((uint64_t{1} << 48) - 1)) - 1;
  }
  // The tag is the low 16 bits of the hash; the home slot comes from its
  // high bits, so the two are independent.
  static uint64_t tag_of(uint64_t hash) { return hash & 0xffff; }
  static uint64_t slot_of(uint64_t hash, uint64_t handle) {
    return (tag_of(hash) << 48) | (handle + 1);
  }
  size_t home(uint64_t hash) const {
    return static_cast<size_t>((static_cast<unsigned __int128>(hash) * cap_) >> 64);
  }
  size_t next(size_t i) const { return i + 1 == cap_ ? 0 : i + 1; }

  struct Chunk {
    velora::PageBlock block;
    size_t used = 0;
  };
  struct Record {
    char* flag;  // 1 while the entry is live
    std::string_view key;
    const char* value;  // 8 unaligned bytes
    size_t size;        // bytes of the whole record
  };

  uint64_t append_record(std::string_view key, double value);
  Record record_at(const char* p) const;
  Record record(uint64_t handle) const;
  // Index of the slot holding `key`, or of the empty slot that ends its probe
  // sequence (`found` tells which).
  size_t find_slot(std::string_view key, uint64_t hash, bool& found) const;
  // Calls f(handle, record) for every live record, in insertion order.
  template <typename F>
  void for_each_live(F f) const;

  velora::PageBlock slots_block_;
  uint64_t* slots_ = nullptr;
  size_t cap_ = 0;  // number of slots
  size_t size_ = 0;              // live entries
  size_t added_ = 0;             // records appended
  std::vector<Chunk> chunks_;
  size_t cur_chunk_ = 0;  // chunk that receives short records
  bool has_chunk_ = false;
  size_t next_chunk_size_ = kFirstChunk;
};

}  // namespace setaudit
