#include "item_texts.h"

#include <algorithm>
#include <utility>

#include "item_text.h"

namespace setmine {

namespace {

constexpr uint32_t kNoItem = UINT32_MAX;  // a common item: no kept id

}  // namespace

ItemTexts::ItemTexts(const fim::Database& db, Form form)
    : rank_(db.n_items), item_length_(db.n_items) {
  const char sep = form == Form::kPlain ? ' ' : '_';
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
    const int n = fim::put_decimal(value, s);
    s[n] = sep;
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

}  // namespace setmine
