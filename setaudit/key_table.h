// A hash map from itemset key (bytes) to a double, built for the comparison:
// a few million entries, short keys, insertions while loading, then lookups
// that remove what they find.
//
// Keys and values live in records of a chunked arena (a length prefix, the
// key bytes, the value); the table itself is open addressing with linear
// probing over 8-byte slots holding a 16-bit hash tag and the record's
// handle. Removal leaves a tombstone, so lookups stay correct; tombstones are
// dropped when the table grows. About 10 to 21 bytes of slots per entry plus
// the record, instead of the two or three allocations per entry of a node map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace setaudit {

class KeyTable {
 public:
  KeyTable() = default;
  KeyTable(const KeyTable&) = delete;
  KeyTable& operator=(const KeyTable&) = delete;
  KeyTable(KeyTable&&) = default;
  KeyTable& operator=(KeyTable&&) = default;

  // Inserts `key` with `value` unless the key is present; then the stored
  // value stays unchanged and the result is false.
  bool insert(std::string_view key, double value);

  // If `key` is present, removes it, stores its value in `value` and
  // returns true.
  bool take(std::string_view key, double& value);

  // True if `key` is present (for tests).
  bool contains(std::string_view key) const;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The entries, sorted by key in byte order. The views point into the
  // table and stay valid while it is not modified.
  std::vector<std::pair<std::string_view, double>> sorted_entries() const;

 private:
  static constexpr uint64_t kEmpty = 0;
  static constexpr uint64_t kTomb = ~uint64_t{0};
  static constexpr int kPosBits = 28;  // offset inside a chunk
  static constexpr size_t kChunkSize = size_t{1} << 20;
  // Handles are chunk << kPosBits | offset and must stay below 2^48 - 1.
  static constexpr size_t kMaxChunks = (size_t{1} << 20) - 1;

  static uint64_t handle_of(uint64_t slot) {
    return (slot & ((uint64_t{1} << 48) - 1)) - 1;
  }

  struct Record {
    std::string_view key;
    const char* value;  // 8 unaligned bytes
  };

  uint64_t append_record(std::string_view key, double value);
  Record record(uint64_t handle) const;
  // Index of the slot holding `key`, or of the empty slot that ends its probe
  // sequence (`found` tells which).
  size_t find_slot(std::string_view key, uint64_t hash, bool& found) const;
  void grow();

  std::vector<uint64_t> slots_;  // capacity is a power of two, or zero
  size_t size_ = 0;              // live entries
  size_t used_ = 0;              // live entries and tombstones
  std::vector<std::unique_ptr<char[]>> chunks_;
  size_t cur_chunk_ = 0;   // chunk that receives short records
  size_t chunk_used_ = 0;  // bytes used in it
  bool has_chunk_ = false;
};

// The hash used by the table (exposed for tests).
uint64_t hash_key(std::string_view key);

}  // namespace setaudit
