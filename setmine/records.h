// The records: the nodes of a search kept compactly in an arena of bounded
// size, then grouped by the row of their support for the block writer.
//
// REQUIRES: rows from the Buckets of the same collection; the records of a
// row are read back only after sort_by_row.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "item_text.h"
#include "node_lines.h"

namespace setmine {

// Nodes kept as records in a bounded arena. Record: the row of its
// support, the number of entries, the entries: as two bit sets over the
// ranks (all items, the optional ones) when there are at most 256 ranks,
// else two to a word when every entry fits 16 bits, else one to a word.
//
// One search fills the arena through add(); the tasks of a search on
// several threads fill it through Parts, each claiming blocks of the arena
// as it goes and noting which task's records lie where, so that the
// records can be read back in the order of the tasks.
class Records {
 public:
  Records(const fim::ItemText& texts, size_t arena_bytes)
      : texts_(texts), capacity_(std::min<size_t>(arena_bytes / 4, UINT32_MAX - 1)),
        arena_(new uint32_t[capacity_]),
        bit_words_(texts.size() <= 64 * NodeLines::kBitWords ? (texts.size() + 63) / 64 : 0),
        packed_(texts.size() <= 32768), usable_(texts.size() < (uint32_t{1} << 31)),
        whole_(*this) {
    whole_.end_ = capacity_;
  }

  // Words a record of the node takes (an upper bound).
  size_t words(uint32_t n_items, uint32_t n_perfect) const {
    if (bit_words_) return 2 + 4 * size_t{bit_words_};
    const size_t m = whole_.lines_.max_entries(n_items, n_perfect);
    return 2 + (packed_ ? (m + 1) / 2 : m);
  }
  size_t capacity() const { return usable_ ? capacity_ : 0; }

  // The records one thread keeps, in blocks of the arena.
  class Part {
   public:
    explicit Part(Records& owner) : o_(owner), lines_(owner.texts_) {}

    // Keeps the node in row r; false (and nothing kept) when it does not fit.
    // Called for every node of a search: forced inline into the receivers,
    // as the compiler does not do by itself for a function of a header.
    [[gnu::always_inline]] bool add(uint32_t r, const uint32_t* items, uint32_t n_items,
                                    const uint32_t* perfect, uint32_t n_perfect) {
      const size_t w = o_.words(n_items, n_perfect);
      if (!o_.usable_ || (w > end_ - at_ && !claim(w))) return false;
      at_ += o_.put(at_, r, items, n_items, perfect, n_perfect, lines_, scratch_);
      return true;
    }

    // The records added from now on are those of `task`.
    void begin_task(uint32_t task) {
      task_ = task;
      segments_.push_back({task, at_, at_});
    }
    // Closes the records of the current task.
    void end_task() { segments_.back().end = at_; }

    // Rewrites the row of every record kept: r becomes map[r].
    void remap_rows(const std::vector<uint32_t>& map) {
      for (const Segment& g : segments_)
        for (size_t at = g.begin; at < g.end; at += o_.size(&o_.arena_[at]))
          o_.arena_[at] = map[o_.arena_[at]];
    }

    NodeLines& lines() { return lines_; }

   private:
    friend class Records;
    struct Segment {
      uint32_t task;
      size_t begin, end;
    };

    // A new block of at least w words; false when the arena is full.
    bool claim(size_t w) {
      if (&o_.whole_ == this) return false;
      const size_t size = std::max(w, o_.block_);
      const size_t b = o_.claimed_.fetch_add(size, std::memory_order_relaxed);
      if (b > o_.capacity_ || size > o_.capacity_ - b) return false;
      if (!segments_.empty()) end_task();
      at_ = b;
      end_ = b + size;
      segments_.push_back({task_, at_, at_});
      return true;
    }

    Records& o_;
    NodeLines lines_;
    std::vector<uint32_t> scratch_;
    size_t at_ = 0, end_ = 0;  // the free words of the current block
    uint32_t task_ = 0;
    std::vector<Segment> segments_;
  };

  // Keeps the node in row r in the arena's one search; false (and nothing
  // kept) when it does not fit.
  [[gnu::always_inline]] bool add(uint32_t r, const uint32_t* items, uint32_t n_items,
                                  const uint32_t* perfect, uint32_t n_perfect) {
    return whole_.add(r, items, n_items, perfect, n_perfect);
  }
  NodeLines& lines() { return whole_.lines_; }
  Part& whole() { return whole_; }

  void clear() { whole_.at_ = 0; }

  // Readies the arena for `parts` Parts filling it at once (nothing kept).
  void share(unsigned parts) {
    clear();
    claimed_.store(0, std::memory_order_relaxed);
    // Small enough that the blocks left part empty at the end waste little.
    block_ = std::max<size_t>(capacity_ / (16 * size_t{parts}), 256);
  }

  // The entries of the record at arena position `at`, unpacked to `out`
  // if need be. REQUIRES: room for all of them at `out`.
  const uint32_t* entries(uint32_t at, uint32_t* out) const {
    const uint32_t* rec = arena_.get() + at;
    if (bit_words_) {
      uint64_t all[NodeLines::kBitWords], optional[NodeLines::kBitWords];
      for (uint32_t w = 0; w < bit_words_; ++w) {
        std::memcpy(&all[w], rec + 2 + 2 * w, 8);
        std::memcpy(&optional[w], rec + 2 + 2 * (bit_words_ + w), 8);
      }
      NodeLines::entries_of_bit_sets(all, optional, bit_words_, out);
      return out;
    }
    if (!packed_) return rec + 2;
    const uint32_t m = rec[1];
    for (uint32_t i = 0; i < m; ++i) out[i] = (rec[2 + i / 2] >> (16 * (i & 1))) & 0xffff;
    return out;
  }
  uint32_t n_entries(uint32_t at) const { return arena_[at + 1]; }
  const uint32_t* at(uint32_t at) const { return arena_.get() + at; }

  // Groups the records of the one search by row, each row's in arena
  // order: row r's are order_[first_[r] .. first_[r + 1]) (arena positions).
  void sort_by_row(uint32_t rows) { sort_segments(rows, {{0, whole_.at_}}); }

  // The same for the records of `parts`, each row's in the order of their
  // tasks. REQUIRES: every task's records in one part.
  void sort_by_row(uint32_t rows, const std::vector<Part*>& parts) {
    std::vector<std::pair<uint32_t, std::pair<size_t, size_t>>> all;
    for (const Part* p : parts)
      for (const Part::Segment& g : p->segments_) all.push_back({g.task, {g.begin, g.end}});
    // A part's segments of one task are in their order already.
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::pair<size_t, size_t>> segments;
    for (const auto& g : all) segments.push_back(g.second);
    sort_segments(rows, segments);
  }
  const uint32_t* begin(uint32_t r) const { return order_.data() + first_[r]; }
  const uint32_t* end(uint32_t r) const { return order_.data() + first_[r + 1]; }

 private:
  // Words of the record at rec.
  size_t size(const uint32_t* rec) const {
    if (bit_words_) return 2 + 4 * size_t{bit_words_};
    return 2 + (packed_ ? (size_t{rec[1]} + 1) / 2 : rec[1]);
  }

  // Writes the record of the node in row r at arena position `at`; returns
  // its words.
  [[gnu::always_inline]] size_t put(size_t at, uint32_t r, const uint32_t* items,
                                    uint32_t n_items, const uint32_t* perfect,
                                    uint32_t n_perfect, const NodeLines& lines,
                                    std::vector<uint32_t>& scratch) {
    uint32_t* rec = arena_.get() + at;
    rec[0] = r;
    if (bit_words_) {
      uint64_t all[NodeLines::kBitWords], optional[NodeLines::kBitWords];
      lines.bit_sets(items, n_items, perfect, n_perfect, all, optional);
      uint32_t m = 0;
      for (uint32_t w = 0; w < bit_words_; ++w) {
        m += static_cast<uint32_t>(std::popcount(all[w]));
        std::memcpy(rec + 2 + 2 * w, &all[w], 8);
        std::memcpy(rec + 2 + 2 * (bit_words_ + w), &optional[w], 8);
      }
      rec[1] = m;
    } else if (packed_) {
      scratch.resize(size_t{lines.max_entries(n_items, n_perfect)} + 1);
      const uint32_t m = lines.entries(items, n_items, perfect, n_perfect, scratch.data());
      scratch[m] = 0;
      rec[1] = m;
      for (uint32_t i = 0; i < m; i += 2) rec[2 + i / 2] = scratch[i] | scratch[i + 1] << 16;
    } else {
      rec[1] = lines.entries(items, n_items, perfect, n_perfect, rec + 2);
    }
    return size(rec);
  }

  // Groups the records of the arena's segments, in their order, by row.
  void sort_segments(uint32_t rows, const std::vector<std::pair<size_t, size_t>>& segments) {
    first_.assign(size_t{rows} + 1, 0);
    size_t records = 0;
    for (const auto& [b, e] : segments)
      for (size_t at = b; at < e; at += size(&arena_[at])) {
        ++first_[arena_[at] + 1];
        ++records;
      }
    for (uint32_t r = 0; r < rows; ++r) first_[r + 1] += first_[r];
    order_.resize(records);
    std::vector<uint32_t> fill(first_.begin(), first_.end() - 1);
    for (const auto& [b, e] : segments)
      for (size_t at = b; at < e; at += size(&arena_[at]))
        order_[fill[arena_[at]]++] = static_cast<uint32_t>(at);
  }

  const fim::ItemText& texts_;
  size_t capacity_;
  std::unique_ptr<uint32_t[]> arena_;
  uint32_t bit_words_;  // words of the rank bit sets; 0: entries instead
  bool packed_, usable_;
  Part whole_;  // the one search's, the whole arena as one block
  std::atomic<size_t> claimed_{0};  // words of the arena the parts claimed
  size_t block_ = 0;
  std::vector<uint32_t> first_, order_;
};

}  // namespace setmine
