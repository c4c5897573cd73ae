// Reading the itemset block of a collection in batches: each batch parses a
// few dozen lines (support, normalised key, hash) and, when the keys are to
// be looked up, asks the table to prefetch their slots and then their
// records, so the cache misses of the lookups overlap instead of adding up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input.h"
#include "key_table.h"
#include "line_reader.h"
#include "numbers.h"

namespace setaudit {

struct Itemset {
  uint64_t support;  // saturated at the largest 64-bit value
  std::string_view key;
  uint64_t hash;  // hash_key(key), when the cursor serves lookups
};

class ItemsetCursor {
 public:
  // Reads the lines of `in` from where it stands, as lines of `grammar`;
  // prefetches for lookups in `table` unless it is null.
  ItemsetCursor(velora::LineReader& in, const ItemsetGrammar& grammar,
                const KeyTable* table)
      : in_(in), grammar_(grammar), table_(table) {}

  // The next itemset line of the block; false once the block ended (end of
  // input or a line of another kind). The key stays valid until the next call.
  bool next(Itemset& out) {
    if (i_ == items_.size()) {
      if (ended_) return false;
      fill();
      if (items_.empty()) return false;
    }
    const Parsed& p = items_[i_++];
    out.support = p.support;
    out.key = std::string_view(keys_).substr(p.off, p.len);
    out.hash = p.hash;
    return true;
  }

 private:
  static constexpr size_t kBatch = 32;

  // The support digits as parse_u64 reads them; up to 19 digits can't
  // overflow, so the common case needs no overflow test per digit.
  static uint64_t support_of(std::string_view digits) {
    if (digits.size() > 19) return velora::parse_u64(digits);
    uint64_t v = 0;
    for (const char c : digits) v = v * 10 + static_cast<unsigned>(c - '0');
    return v;
  }

  struct Parsed {
    uint64_t support;
    uint64_t hash;
    size_t off, len;
  };

  void fill() {
    items_.clear();
    keys_.clear();
    i_ = 0;
    std::string_view line;
    velora::LineMatch m;
    while (items_.size() < kBatch) {
      if (!in_.next(line) || !grammar_.match(line, m)) {
        ended_ = true;
        break;
      }
      const size_t off = keys_.size();
      grammar_.append_key(m, keys_);
      const size_t len = keys_.size() - off;
      uint64_t hash = 0;
      if (table_ != nullptr) {
        hash = hash_key(std::string_view(keys_).substr(off, len));
        table_->prefetch_slot(hash);
      }
      items_.push_back(Parsed{support_of(m.g2), hash, off, len});
    }
    if (table_ != nullptr)
      for (const Parsed& p : items_) table_->prefetch_record(p.hash);
  }

  velora::LineReader& in_;
  const ItemsetGrammar& grammar_;
  const KeyTable* table_;
  std::vector<Parsed> items_;
  std::string keys_;
  size_t i_ = 0;
  bool ended_ = false;
};

}  // namespace setaudit
