// Reading the itemset block of a collection, the line reader, matcher and
// key normaliser stages in one loop: the cursor hands out the block's
// itemset lines in order (support, normalised key, hash) and ends at the
// first line of another kind or the end of the input. On the way it notes
// the first line it hands out whose support rises above the one before it
// (the size line's, for the first): the block is not in normal form, which
// the readers count on. One compare per line.
//
// It parses lines a few dozen ahead of the one it hands out and, when the
// keys are to be looked up, asks the table to prefetch each key's slot as it
// is parsed and the record that slot points to halfway to its turn, so the
// cache misses of the lookups overlap instead of adding up, and the record
// prefetch reads a slot that has had time to arrive.
//
// REQUIRES: the reader and the grammar outlive the cursor; the reader is
// not read otherwise while the cursor is in use (it reads ahead).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "key_normaliser.h"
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
  // prefetches for lookups in `table` unless it is null. `size` is the
  // support of the size line just before the block, which no line of the
  // block may exceed (the largest value: no such bound).
  ItemsetCursor(velora::LineReader& in, const ItemsetGrammar& grammar,
                const KeyTable* table, uint64_t size = UINT64_MAX)
      : in_(in), grammar_(grammar), table_(table), last_support_(size) {}

  // The first line handed out whose support is larger than the one before
  // it. `place` numbers the block's lines from 1 (the line after the size
  // line); 0 while there is none.
  struct Rise {
    uint64_t place = 0;
    uint64_t support = 0;  // of that line
    uint64_t before = 0;   // of the line before it
  };
  const Rise& first_rise() const { return rise_; }

  // The next itemset line of the block; false once the block ended (end of
  // input or a line of another kind). The key stays valid until the next call.
  bool next(Itemset& out) {
    while (!ended_ && head_ - tail_ <= kAhead) parse_one();
    if (tail_ == head_) return false;
    if (table_ != nullptr && head_ - tail_ > kRecordAhead)
      table_->prefetch_record(ring_[(tail_ + kRecordAhead) % kRing].hash);
    const Parsed& p = ring_[tail_++ % kRing];
    if (p.support > last_support_) [[unlikely]] note_rise(p.support);
    last_support_ = p.support;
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

  struct Parsed {
    uint64_t support = 0;
    uint64_t hash = 0;
    std::string room;  // the key's bytes; grows, never shrinks per line
    std::string_view key;
  };

  [[gnu::cold, gnu::noinline]] void note_rise(uint64_t support) {
    if (rise_.place == 0) rise_ = {tail_, support, last_support_};
  }

  // Parses the next line into the ring, or marks the end of the block.
  void parse_one() {
    std::string_view line;
    velora::ItemsetMatch m;
    if (!in_.next(line) || !grammar_.match(line, m)) {
      ended_ = true;
      return;
    }
    Parsed& p = ring_[head_++ % kRing];
    const size_t need = grammar_.key_size(m);
    // A slot does not keep the room of a very long key for the rest of the
    // run; otherwise it only grows, so a line costs no allocation.
    if (p.room.size() > kKeepRoom && need <= kKeepRoom) std::string().swap(p.room);
    if (p.room.size() < need) p.room.resize(std::max(need, 2 * p.room.size()));
    p.key = std::string_view(p.room.data(), grammar_.write_key(m, p.room.data()));
    // The line starts at or before the key: the bytes before the digits
    // may be read from there.
    p.support = velora::parse_digits(m.support, m.key.data());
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
  uint64_t last_support_;  // of the line handed out last, or the size line
  Rise rise_;
};

}  // namespace setaudit
