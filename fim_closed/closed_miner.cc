#include "closed_miner.h"

#include <algorithm>

namespace fim {

std::optional<SupportRange> support_range(int64_t min_support,
                                          int64_t max_support, uint32_t n) {
  const int64_t low = std::max<int64_t>(1, min_support);
  const int64_t high = std::min<int64_t>(max_support, n);
  if (low > high) return std::nullopt;
  return SupportRange{static_cast<uint32_t>(low), static_cast<uint32_t>(high)};
}

Core choose_core(const Database& db) {
  // Bit columns cost n_items * n_transactions bits, item lists 32 bits per
  // occurrence: the columns are used when they are no larger than the
  // lists, i.e. from a density of 1/32 on. (Measured on generated data the
  // two cores break even between densities of 3% and 6%; above that the
  // columns win by far.)
  const uint64_t words = (uint64_t{db.n_transactions} + 63) / 64;
  const uint64_t bitmap_bytes = uint64_t{db.n_items} * words * 8;
  const uint64_t list_bytes = db.n_occurrences() * 4;
  return bitmap_bytes <= list_bytes ? Core::kBitmap : Core::kLists;
}

void mine_closed(Database&& db, SupportRange range, OutputWriter& out,
                 Core core) {
  const uint32_t n = db.n_transactions;
  if (n == 0 || range.min_support > range.max_support) return;
  if (range.min_support <= n && n <= range.max_support) {
    if (out.writes_items()) out.put_itemset(nullptr, 0, n);
    if (out.writes_tids()) {
      for (uint32_t t = 0; t < n; ++t) out.put(t);
      out.end_line();
    }
  }
  if (db.n_items == 0) return;
  if (core == Core::kAuto) core = choose_core(db);
  if (core == Core::kBitmap)
    mine_bitmap(std::move(db), range, out);
  else
    mine_lists(std::move(db), range, out);
}

}  // namespace fim
