#include "frequent_miner.h"

namespace setmine {

Core choose_core(const fim::Database& db) {
  // Bit columns cost n_items * n_transactions bits, item lists 32 bits per
  // occurrence: the columns are used when they are no larger than the
  // lists, i.e. from a density of 1/32 on.
  const uint64_t words = (uint64_t{db.n_transactions} + 63) / 64;
  const uint64_t bitmap_bytes = uint64_t{db.n_items} * words * 8;
  const uint64_t list_bytes = db.n_occurrences() * 4;
  return bitmap_bytes <= list_bytes ? Core::kBitmap : Core::kLists;
}

std::unique_ptr<FrequentMiner> make_miner(fim::Database&& db, Core core) {
  if (core == Core::kAuto) core = choose_core(db);
  if (core == Core::kBitmap) return make_bitmap_miner(std::move(db));
  return make_list_miner(std::move(db));
}

}  // namespace setmine
