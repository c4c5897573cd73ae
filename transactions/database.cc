/*
 * Counts supports, picks and renumbers the kept items, then rewrites the transactions inside the
 * reader's own arrays. A support is a plain occurrence count, which relies on each item being
 * listed at most once per transaction. The arrays move into the result last, after filtering.
 */
#include "database.h"

#include <algorithm>
#include <numeric>

namespace fim {

Database prepare_database(Transactions&& tr, uint32_t min_support) {
  Database db;
  const uint32_t n = tr.n_transactions();
  db.n_transactions = n;

  std::vector<uint32_t> count(tr.n_item_ids, 0);
  for (uint32_t id : tr.items) ++count[id];

  // Kept items, ordered by increasing support.
  std::vector<uint32_t> kept;
  for (uint32_t id = 0; id < tr.n_item_ids; ++id) {
    if (count[id] >= min_support && count[id] < n) kept.push_back(id);
    // Tested apart from min_support: an item in all n transactions is common even when n is
    // smaller.
    if (count[id] == n) db.common_items.push_back(tr.item_values[id]);
  }
  std::sort(db.common_items.begin(), db.common_items.end());
  std::stable_sort(kept.begin(), kept.end(), [&](uint32_t a, uint32_t b) {
    return count[a] < count[b];
  });
  constexpr uint32_t kDropped = UINT32_MAX;
  std::vector<uint32_t> new_id(tr.n_item_ids, kDropped);
  db.support.resize(kept.size());
  db.item_value.resize(kept.size());
  for (uint32_t i = 0; i < kept.size(); ++i) {
    new_id[kept[i]] = i;
    db.support[i] = count[kept[i]];
    db.item_value[i] = tr.item_values[kept[i]];
  }
  std::vector<uint64_t>().swap(tr.item_values);
  db.n_items = static_cast<uint32_t>(kept.size());
  std::vector<uint32_t>().swap(count);

  // Renumber and filter in place: the write position never passes the read
  // position, so one array serves both.
  uint64_t w = 0;
  for (uint32_t t = 0; t < n; ++t) {
    // Read both bounds before offsets[t] is overwritten; offsets[t + 1] still holds the old bound.
    // With offsets 0, 3, 5 and one item dropped from transaction 0, transaction 1 reads 3 to 5 and
    // writes from 2.
    const uint64_t begin = tr.offsets[t], end = tr.offsets[t + 1];
    const uint64_t start = w;
    for (uint64_t i = begin; i < end; ++i) {
      const uint32_t id = new_id[tr.items[i]];
      if (id != kDropped) tr.items[w++] = id;
    }
    std::sort(tr.items.begin() + start, tr.items.begin() + w);
    tr.offsets[t] = start;
  }
  tr.offsets[n] = w;
  tr.items.resize(w);
  db.items = std::move(tr.items);
  db.offsets = std::move(tr.offsets);
  return db;
}

}  // namespace fim
