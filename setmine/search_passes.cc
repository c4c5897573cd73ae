/*
 * Receives the nodes of mining searches, one node() call each, and turns them into bucket counts,
 * records or text. FirstPass fills the buckets; the two later passes only look rows up in them.
 * WindowPass carries cursors from node to node, so start() must come before each window's search,
 * and these searches must visit the nodes in the same order.
 */
#include "search_passes.h"

namespace setmine {

void FirstPass::node(const uint32_t* items, uint32_t n_items, const uint32_t* perfect,
                     uint32_t n_perfect, uint32_t support) {
  ++nodes_;
  NodeLines& lines = part_.lines();
  const uint32_t r = buckets_.row_index(support);
  buckets_.add(r, lines.base_length(items, n_items), lines.poly(perfect, n_perfect));
  if (words_.size() <= r) words_.resize(size_t{r} + 1, 0);
  // Counting goes on after the records stop fitting, so words() still covers every node.
  words_[r] += records_.words(n_items, n_perfect);
  if (fits_ && !part_.add(r, items, n_items, perfect, n_perfect)) fits_ = false;
}

void FirstPass::merge(const FirstPass& other, const Buckets& other_buckets) {
  std::vector<uint32_t> map(other_buckets.rows());
  for (uint32_t r = 0; r < other_buckets.rows(); ++r) {
    // The two searches may number a support differently: row 0 there and row 3 here makes map[0] =
    // 3.
    map[r] = buckets_.row_index(other_buckets.support(r));
    buckets_.add(map[r], 0, other_buckets.row(r));
    if (words_.size() <= map[r]) words_.resize(size_t{map[r]} + 1, 0);
    words_[map[r]] += other.words(r);
  }
  nodes_ += other.nodes_;
  fits_ = fits_ && other.fits_;
  if (fits_) other.part_.remap_rows(map);
}

void RangePass::node(const uint32_t* items, uint32_t n_items, const uint32_t* perfect,
                     uint32_t n_perfect, uint32_t support) {
  if (support < lo_ || support > hi_) return;
  // The first search measured these records: they fit.
  records_.add(buckets_.find_row(support), items, n_items, perfect, n_perfect);
}

void WindowPass::start(const Window& w, uint32_t s_lo, uint32_t s_hi) {
  w_ = w;
  s_lo_ = s_lo;
  s_hi_ = s_hi;
  for (uint32_t r = 0; r < buckets_.rows(); ++r) {
    const uint32_t s = buckets_.support(r);
    if (s >= s_lo && s <= s_hi) {
      cursors_[r] = buckets_.row(r);
      keys_[r] = key_range(cursors_[r], buckets_.region(r).second, w);
    } else {
      // Swapping frees the memory, which clear() would keep. keys_[r] stays stale, but node()
      // returns before reading it for these supports.
      std::vector<uint64_t>().swap(cursors_[r]);
    }
  }
}

void WindowPass::node(const uint32_t* items, uint32_t n_items, const uint32_t* perfect,
                      uint32_t n_perfect, uint32_t support) {
  if (support < s_lo_ || support > s_hi_) return;
  const uint32_t r = buckets_.find_row(support);
  const auto [lo, hi] = keys_[r];
  if (lo > hi) return;
  const Suffix sfx = make_suffix(support, form_);
  uint64_t* cur = cursors_[r].data();
  const Poly& p = lines_.poly(perfect, n_perfect);
  // A node outside the window still moves the cursors: 3 lines of 10 bytes at cursor 100 end at
  // 130, so a window starting at 130 skips them and the cursor becomes 130.
  if (!touches_window(lines_.base_length(items, n_items), p, sfx, form_, cur, w_)) return;
  entries_.resize(lines_.max_entries(n_items, n_perfect));
  const uint32_t m = lines_.entries(items, n_items, perfect, n_perfect, entries_.data());
  expander_.expand(entries_.data(), m, sfx, cur, w_, lo, hi, Expander::kPart);
}

}  // namespace setmine
