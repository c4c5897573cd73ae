/*
 * Converts line counts into byte offsets in place with one running position, so placing twice
 * would misread offsets as counts.
 */
#include "buckets.h"

#include <algorithm>

namespace setmine {

void Buckets::place(Form form) {
  region_.assign(rows_.size(), {0, 0});
  uint64_t pos = 0;
  for (uint32_t s = max_ + 1; s-- > min_;) {
    const uint32_t r = row_of_[s - min_];
    if (r == kNone) continue;
    const Suffix sfx = make_suffix(s, form);
    region_[r].first = pos;
    std::vector<uint64_t>& row = rows_[r];
    for (size_t key = 0; key < row.size(); ++key) {
      // With pos 100, three lines of 12 bytes put this bucket at 100 and the next at 136.
      const uint64_t c = row[key];
      row[key] = pos;
      lines_ = add_checked(lines_, c);
      pos = add_checked(pos, mul_checked(c, line_length(key, sfx, form)));
    }
    region_[r].second = pos;
    largest_ = std::max(largest_, pos - region_[r].first);
  }
  bytes_ = pos;
}

}  // namespace setmine
