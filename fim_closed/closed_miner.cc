/*
 * Clamps the requested supports to what n transactions can have, then mines: mine_closed writes
 * the line for the full transaction set itself and hands the rest to the bitmap or list core.
 */
#include "closed_miner.h"

#include <algorithm>

namespace fim {

std::optional<SupportRange> support_range(int64_t min_support,
                                          int64_t max_support, uint32_t n) {
  // Compared in 64 bits, so the narrowing below loses nothing: -5 to 10 over 4 transactions gives
  // 1 to 4.
  const int64_t low = std::max<int64_t>(1, min_support);
  const int64_t high = std::min<int64_t>(max_support, n);
  if (low > high) return std::nullopt;
  return SupportRange{static_cast<uint32_t>(low), static_cast<uint32_t>(high)};
}

void mine_closed(Database&& db, SupportRange range, OutputWriter& out,
                 Core core, const Parallel& par) {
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
    mine_bitmap(std::move(db), range, out, par);
  else
    mine_lists(std::move(db), range, out, par);
}

}  // namespace fim
