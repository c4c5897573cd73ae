/*
 * Runs the tasks of a search in order on the calling thread, and picks the mining core.
 */
#include "frequent_miner.h"

namespace setmine {

using fim::Core;

void FrequentMiner::run(uint32_t min_support, NodeSink& sink) {
  const uint32_t n = start(min_support, sink, nullptr);
  // Made after start(), whose results it shares; later runs reuse it.
  if (!own_) own_ = searcher();
  for (uint32_t i = 0; i < n; ++i) own_->task(i, sink);
}

std::unique_ptr<FrequentMiner> make_miner(fim::Database&& db, Core core) {
  if (core == Core::kAuto) core = fim::choose_core(db);
  if (core == Core::kBitmap) return make_bitmap_miner(std::move(db));
  return make_list_miner(std::move(db));
}

}  // namespace setmine
