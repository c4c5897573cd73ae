/*
 * Fills the bit columns from a database's item lists and writes the set of all transactions.
 */
#include "bit_columns.h"

namespace fim {

BitColumns::BitColumns(Database& db)
    : n_transactions_(db.n_transactions), words_(column_words(db.n_transactions)),
      bits_(size_t{db.n_items} * words_, 0) {
  for (uint32_t t = 0; t < db.n_transactions; ++t)
    for (uint64_t i = db.offsets[t]; i < db.offsets[t + 1]; ++i)
      bits_[size_t{db.items[i]} * words_ + t / 64] |= uint64_t{1} << (t % 64);
  // Swapping with an empty temporary releases the memory; clear() would keep the capacity.
  std::vector<uint32_t>().swap(db.items);
  std::vector<uint64_t>().swap(db.offsets);
}

void BitColumns::full_set(uint32_t* idx, uint64_t* val) const {
  for (uint32_t i = 0; i < words_; ++i) {
    // Only the last word can be partial: 65 transactions leave 65 - 64 = 1 bit for word 1. A full
    // word is handled apart because shifting by 64 is undefined.
    const uint32_t bits = i + 1 < words_ ? 64 : n_transactions_ - 64 * i;
    idx[i] = i;
    val[i] = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  }
}

}  // namespace fim
