// The records: the nodes of a search kept compactly in an arena of bounded
// size, then grouped by the row of their support for the block writer.
//
// REQUIRES: rows from the Buckets of the same collection; the records of a
// row are read back only after sort_by_row.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "item_text.h"
#include "node_lines.h"

namespace setmine {

// Nodes kept as records in a bounded arena. Record: the row of its
// support, the number of entries, the entries: as two bit sets over the
// ranks (all items, the optional ones) when there are at most 256 ranks,
// else two to a word when every entry fits 16 bits, else one to a word.
class Records {
 public:
  Records(const fim::ItemText& texts, size_t arena_bytes)
      : lines_(texts), capacity_(std::min<size_t>(arena_bytes / 4, UINT32_MAX - 1)),
        arena_(new uint32_t[capacity_]),
        bit_words_(texts.size() <= 64 * NodeLines::kBitWords ? (texts.size() + 63) / 64 : 0),
        packed_(texts.size() <= 32768), usable_(texts.size() < (uint32_t{1} << 31)) {}

  // Words a record of the node takes (an upper bound).
  size_t words(uint32_t n_items, uint32_t n_perfect) const {
    if (bit_words_) return 2 + 4 * size_t{bit_words_};
    const size_t m = lines_.max_entries(n_items, n_perfect);
    return 2 + (packed_ ? (m + 1) / 2 : m);
  }
  size_t capacity() const { return usable_ ? capacity_ : 0; }

  // Keeps the node in row r; false (and nothing kept) when it does not fit.
  // Called for every node of a search: forced inline into the receivers,
  // as the compiler does not do by itself for a function of a header.
  [[gnu::always_inline]] bool add(uint32_t r, const uint32_t* items, uint32_t n_items,
                                  const uint32_t* perfect, uint32_t n_perfect) {
    if (!usable_ || words(n_items, n_perfect) > capacity_ - used_) return false;
    uint32_t* rec = arena_.get() + used_;
    rec[0] = r;
    if (bit_words_) {
      uint64_t all[NodeLines::kBitWords], optional[NodeLines::kBitWords];
      lines_.bit_sets(items, n_items, perfect, n_perfect, all, optional);
      uint32_t m = 0;
      for (uint32_t w = 0; w < bit_words_; ++w) {
        m += static_cast<uint32_t>(std::popcount(all[w]));
        std::memcpy(rec + 2 + 2 * w, &all[w], 8);
        std::memcpy(rec + 2 + 2 * (bit_words_ + w), &optional[w], 8);
      }
      rec[1] = m;
    } else if (packed_) {
      scratch_.resize(size_t{lines_.max_entries(n_items, n_perfect)} + 1);
      const uint32_t m = lines_.entries(items, n_items, perfect, n_perfect, scratch_.data());
      scratch_[m] = 0;
      rec[1] = m;
      for (uint32_t i = 0; i < m; i += 2) rec[2 + i / 2] = scratch_[i] | scratch_[i + 1] << 16;
    } else {
      rec[1] = lines_.entries(items, n_items, perfect, n_perfect, rec + 2);
    }
    used_ += size(rec);
    ++records_;
    return true;
  }

  void clear() {
    used_ = 0;
    records_ = 0;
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

  // Groups the records by row, each row's in arena order: row r's are
  // order_[first_[r] .. first_[r + 1]) (arena positions).
  void sort_by_row(uint32_t rows) {
    first_.assign(size_t{rows} + 1, 0);
    for (size_t at = 0; at < used_; at += size(&arena_[at])) ++first_[arena_[at] + 1];
    for (uint32_t r = 0; r < rows; ++r) first_[r + 1] += first_[r];
    order_.resize(records_);
    std::vector<uint32_t> fill(first_.begin(), first_.end() - 1);
    for (size_t at = 0; at < used_; at += size(&arena_[at]))
      order_[fill[arena_[at]]++] = static_cast<uint32_t>(at);
  }
  const uint32_t* begin(uint32_t r) const { return order_.data() + first_[r]; }
  const uint32_t* end(uint32_t r) const { return order_.data() + first_[r + 1]; }

  NodeLines& lines() { return lines_; }

 private:
  // Words of the record at rec.
  size_t size(const uint32_t* rec) const {
    if (bit_words_) return 2 + 4 * size_t{bit_words_};
    return 2 + (packed_ ? (size_t{rec[1]} + 1) / 2 : rec[1]);
  }

  NodeLines lines_;
  size_t capacity_, used_ = 0;
  std::unique_ptr<uint32_t[]> arena_;
  uint32_t bit_words_;  // words of the rank bit sets; 0: entries instead
  bool packed_, usable_;
  uint64_t records_ = 0;
  std::vector<uint32_t> first_, order_, scratch_;
};

}  // namespace setmine
