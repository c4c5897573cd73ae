#include "item_text.h"

#include <algorithm>
#include <utility>

namespace fim {

namespace {

constexpr uint32_t kNoItem = UINT32_MAX;  // a common item: no kept id

}  // namespace

ItemText::ItemText(const Database& db, char separator)
    : rank_(db.n_items), item_length_(db.n_items) {
  // Every value that can be written, ascending; kept items and common
  // items are distinct values.
  std::vector<std::pair<uint64_t, uint32_t>> order;  // value, kept id or none
  order.reserve(db.n_items + db.common_items.size());
  for (uint32_t i = 0; i < db.n_items; ++i) order.push_back({db.item_value[i], i});
  for (uint64_t v : db.common_items) order.push_back({v, kNoItem});
  std::sort(order.begin(), order.end());
  text_.resize(order.size() * kSlot);
  length_.resize(order.size());
  for (uint32_t r = 0; r < order.size(); ++r) {
    const auto [value, item] = order[r];
    char* s = &text_[size_t{r} * kSlot];
    const int n = put_decimal(value, s);
    s[n] = separator;
    s[kSlot - 1] = static_cast<char>(n + 1);
    length_[r] = static_cast<uint32_t>(n + 1);
    total_ += length_[r];
    if (item == kNoItem) {
      common_.push_back(r);
    } else {
      rank_[item] = r;
      item_length_[item] = length_[r];
    }
  }
}

}  // namespace fim
