#include "itemset_list.h"

#include <algorithm>
#include <new>

namespace velora {

void ItemsetList::reserve(size_t input_bytes) {
  // Keys are shorter than their lines, and a line takes 4 bytes at least.
  try {
    arena_.reserve(input_bytes);
    entries_.reserve(input_bytes / 6);
  } catch (const std::bad_alloc&) {
    // Grow on demand instead.
  }
}

void ItemsetList::add(size_t key_start, count supp) {
  const std::uint64_t len = arena_.size() - key_start;
  std::uint64_t len_field = len;
  if (len >= kLongKey) {
    len_field = kLongKey;
    long_lengths_[key_start] = len;
  }
  entries_.push_back({supp, (len_field << kOffsetBits) | key_start});
}

void ItemsetList::sort() {
  // Length above offset in `packed` orders by length, then reading order.
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return a.supp != b.supp ? a.supp > b.supp : a.packed < b.packed;
  });
  if (long_lengths_.empty()) return;
  // Keys too long for the length field sit at the end of their support's
  // run, in reading order; order them by their real length.
  for (auto run = entries_.begin(); run != entries_.end();) {
    auto end = std::find_if(run, entries_.end(),
                            [&](const Entry& e) { return e.supp != run->supp; });
    auto longs = std::find_if(run, end, [](const Entry& e) {
      return (e.packed >> kOffsetBits) == kLongKey;
    });
    std::stable_sort(longs, end, [&](const Entry& a, const Entry& b) {
      return length(a) < length(b);
    });
    run = end;
  }
}

}  // namespace velora
