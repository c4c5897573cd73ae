// Reading the itemset block of a collection: the cursor parses lines (support,
// normalised key, hash) a few dozen ahead of the one it hands out and, when
// the keys are to be looked up, asks the table to prefetch each key's slot
// as it is parsed and the record that slot points to halfway to its turn, so
// the cache misses of the lookups overlap instead of adding up, and the
// record prefetch reads a slot that has had time to arrive.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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
    while (!ended_ && head_ - tail_ <= kAhead) parse_one();
    if (tail_ == head_) return false;
    if (table_ != nullptr && head_ - tail_ > kRecordAhead)
      table_->prefetch_record(ring_[(tail_ + kRecordAhead) % kRing].hash);
    const Parsed& p = ring_[tail_++ % kRing];
    out.support = p.support;
    out.key = p.key;
    out.hash = p.hash;
    return true;
  }

  // Lines parsed ahead of the one handed out; the record of a line is
  // prefetched when it is kRecordAhead lines from its turn.
  static constexpr size_t kAhead = 32;
  static constexpr size_t kRecordAhead = 16;

 private:
  static constexpr size_t kRing = 64;  // > kAhead + 1: a served key stays put
  static constexpr size_t kKeepRoom = size_t{1} << 16;
  static_assert(kRing > kAhead + 1 && kRecordAhead < kAhead);

  // The support digits as parse_u64 reads them; up to 19 digits can't
  // overflow, so the common case needs no overflow test per digit.
  static uint64_t support_of(std::string_view digits) {
    if (digits.size() > 19) return velora::parse_u64(digits);
    uint64_t v = 0;
    for (const char c : digits) v = v * 10 + static_cast<unsigned>(c - '0');
    return v;
  }

  struct Parsed {
    uint64_t support = 0;
    uint64_t hash = 0;
    std::string key;  // keeps its capacity: no allocation per line
  };

  // Parses the next line into the ring, or marks the end of the block.
  void parse_one() {
    std::string_view line;
    velora::LineMatch m;
    if (!in_.next(line) || !grammar_.match(line, m)) {
      ended_ = true;
      return;
    }
    Parsed& p = ring_[head_++ % kRing];
    // A slot does not keep the room of a very long key for the rest of the run.
    if (p.key.capacity() > kKeepRoom) std::string().swap(p.key);
    p.key.clear();
    grammar_.append_key(m, p.key);
    p.support = support_of(m.g2);
    if (table_ != nullptr) {
      p.hash = hash_key(p.key);
      table_->prefetch_slot(p.hash);
    }
  }

  velora::LineReader& in_;
  const ItemsetGrammar& grammar_;
  const KeyTable* table_;
  std::array<Parsed, kRing> ring_;
  size_t head_ = 0;  // lines parsed
  size_t tail_ = 0;  // lines handed out
  bool ended_ = false;
};

}  // namespace setaudit
