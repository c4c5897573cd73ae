// The bitmap cores' view of a prepared database: one column of bits per
// item over the transactions, and the set of all transactions in the
// cores' word-list form.
//
// Column j is column_words(n_transactions) 64-bit words; bit t % 64 of word
// t / 64 is set when transaction t holds item j, and the bits past the last
// transaction are clear. A transaction set in word-list form is a list of
// (word index, word value) pairs, ascending by index; the cores keep only
// the words a set still touches, so that intersecting costs in proportion
// to them, not to the number of transactions.
//
// Everything is inline: built into each core, the search keeps the code
// layout it has when the columns are its own (out of line, the bitmap
// searches measured up to 9% slower on chess with the same instructions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "database.h"

namespace fim {

// Number of 64-bit words of a column over n transactions.
inline uint32_t column_words(uint32_t n_transactions) {
  return static_cast<uint32_t>((uint64_t{n_transactions} + 63) / 64);
}

class BitColumns {
 public:
  // Builds the columns of `db` and frees its item lists (offsets and
  // items): the columns hold all a bitmap search needs of the transactions.
  explicit BitColumns(Database& db)
      : n_transactions_(db.n_transactions), words_(column_words(db.n_transactions)),
        bits_(size_t{db.n_items} * words_, 0) {
    for (uint32_t t = 0; t < db.n_transactions; ++t)
      for (uint64_t i = db.offsets[t]; i < db.offsets[t + 1]; ++i)
        bits_[size_t{db.items[i]} * words_ + t / 64] |= uint64_t{1} << (t % 64);
    std::vector<uint32_t>().swap(db.items);
    std::vector<uint64_t>().swap(db.offsets);
  }

  uint32_t words() const { return words_; }
  // REQUIRES: item < n_items of the database.
  const uint64_t* column(uint32_t item) const { return &bits_[size_t{item} * words_]; }

  // Writes the set of every transaction in word-list form: idx[i] = i and
  // val[i] the word of transactions 64 i .. 64 i + 63 that exist, for i <
  // words(). REQUIRES: room for words() entries at idx and at val.
  void full_set(uint32_t* idx, uint64_t* val) const {
    for (uint32_t i = 0; i < words_; ++i) {
      const uint32_t bits = i + 1 < words_ ? 64 : n_transactions_ - 64 * i;
      idx[i] = i;
      val[i] = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
    }
  }

 private:
  uint32_t n_transactions_;
  uint32_t words_;
  std::vector<uint64_t> bits_;  // column j at bits_[j * words_ ..]
};

}  // namespace fim
