#include "itemset_list.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace setrank {

using namespace velora;

void ItemsetList::reallocate(size_t capacity) {
  PageBlock bigger(capacity);
  if (used_) std::memcpy(bigger.data(), arena_.data(), used_);
  arena_ = std::move(bigger);
}

void ItemsetList::reserve(size_t input_bytes) {
  // Keys are shorter than their lines, and a line takes 4 bytes at least.
  // Untouched pages never become resident, so an overestimate costs nothing.
  try {
    if (input_bytes > arena_.size()) reallocate(input_bytes);
    entries_.reserve(input_bytes / 6);
  } catch (const std::bad_alloc&) {
    // Grow on demand instead.
  }
}

void ItemsetList::grow(size_t min_room) {
  reallocate(std::max(arena_.size() * 2, used_ + std::max<size_t>(min_room, 1 << 16)));
}

void ItemsetList::add(const char* key_end, count supp) {
  const std::uint64_t key_start = used_;
  const std::uint64_t len = static_cast<std::uint64_t>(key_end - (arena_.data() + used_));
  used_ += len;
  max_len_ = std::max<size_t>(max_len_, len);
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

}  // namespace setrank
