#include "frequent_miner.h"

namespace setmine {

using fim::Core;

std::unique_ptr<FrequentMiner> make_miner(fim::Database&& db, Core core) {
  if (core == Core::kAuto) core = fim::choose_core(db);
  if (core == Core::kBitmap) return make_bitmap_miner(std::move(db));
  return make_list_miner(std::move(db));
}

}  // namespace setmine
