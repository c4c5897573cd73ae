// The lines of a node before they are written: the length of its own
// items' text, the polynomial of the lines its perfect extensions (and the
// common items) add, and its items as ordered entries for the expander.
//
// REQUIRES: the item ids passed are kept items of the database the
// item texts were built from.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "item_text.h"
#include "line_arithmetic.h"

namespace setmine {

// Key lengths and line polynomials of nodes. The polynomials of the
// perfect extensions are kept for every prefix of the last list seen: the
// nodes of one path share theirs.
class NodeLines {
 public:
  explicit NodeLines(const fim::ItemText& texts) : texts_(texts), polys_(1, Poly{1}) {
    for (uint32_t r : texts.common_ranks()) {
      Poly next;
      add_item(polys_[0], texts.length(r), next);
      polys_[0].swap(next);
    }
  }

  uint64_t base_length(const uint32_t* items, uint32_t n) const {
    uint64_t len = 0;
    for (uint32_t i = 0; i < n; ++i) len += texts_.item_length(items[i]);
    return len;
  }

  // The lines by key length that the perfect extensions (and the common
  // items) add to every node with them. Valid until the next call.
  const Poly& poly(const uint32_t* perfect, uint32_t n) {
    size_t i = 0;
    const size_t same = std::min<size_t>(n, cached_.size());
    while (i < same && cached_[i] == perfect[i]) ++i;
    cached_.resize(i);
    if (polys_.size() < size_t{n} + 1) polys_.resize(size_t{n} + 1);
    for (; i < n; ++i) {
      add_item(polys_[i], texts_.item_length(perfect[i]), polys_[i + 1]);
      cached_.push_back(perfect[i]);
    }
    return polys_[n];
  }

  // The node's items as entries rank * 2 + optional, ascending: its own
  // items, then the perfect extensions and the common items, which are
  // optional. Writes 0 .. n_items + n_perfect + common entries at `out`.
  uint32_t entries(const uint32_t* items, uint32_t n_items, const uint32_t* perfect,
                   uint32_t n_perfect, uint32_t* out) const {
    if (texts_.size() <= 64 * kBitWords) {
      // Few ranks: ordered through bit sets, without comparisons.
      uint64_t all[kBitWords], optional[kBitWords];
      bit_sets(items, n_items, perfect, n_perfect, all, optional);
      return entries_of_bit_sets(all, optional, kBitWords, out);
    }
    uint32_t m = 0;
    for (uint32_t i = 0; i < n_items; ++i) out[m++] = texts_.rank(items[i]) * 2;
    for (uint32_t i = 0; i < n_perfect; ++i) out[m++] = texts_.rank(perfect[i]) * 2 + 1;
    for (uint32_t r : texts_.common_ranks()) out[m++] = r * 2 + 1;
    if (m > 32) {
      std::sort(out, out + m);
      return m;
    }
    for (uint32_t i = 1; i < m; ++i) {
      const uint32_t v = out[i];
      uint32_t j = i;
      for (; j > 0 && out[j - 1] > v; --j) out[j] = out[j - 1];
      out[j] = v;
    }
    return m;
  }

  // The node's items as bit sets over the ranks: all of them, and the
  // optional ones. REQUIRES: texts.size() <= 64 * kBitWords.
  void bit_sets(const uint32_t* items, uint32_t n_items, const uint32_t* perfect,
                uint32_t n_perfect, uint64_t* all, uint64_t* optional) const {
    // Accumulated in registers: a bit set in memory would make every item
    // wait for the store of the one before.
    uint64_t a0 = 0, a1 = 0, a2 = 0, a3 = 0, o0 = 0, o1 = 0, o2 = 0, o3 = 0;
    auto mark = [&](uint32_t r, uint64_t opt) {
      const uint64_t bit = uint64_t{1} << (r & 63), o = bit & (0 - opt);
      const uint32_t w = r >> 6;
      a0 |= w == 0 ? bit : 0;
      a1 |= w == 1 ? bit : 0;
      a2 |= w == 2 ? bit : 0;
      a3 |= w == 3 ? bit : 0;
      o0 |= w == 0 ? o : 0;
      o1 |= w == 1 ? o : 0;
      o2 |= w == 2 ? o : 0;
      o3 |= w == 3 ? o : 0;
    };
    static_assert(kBitWords == 4);
    for (uint32_t i = 0; i < n_items; ++i) mark(texts_.rank(items[i]), 0);
    for (uint32_t i = 0; i < n_perfect; ++i) mark(texts_.rank(perfect[i]), 1);
    for (uint32_t r : texts_.common_ranks()) mark(r, 1);
    all[0] = a0, all[1] = a1, all[2] = a2, all[3] = a3;
    optional[0] = o0, optional[1] = o1, optional[2] = o2, optional[3] = o3;
  }

  // Entries of bit sets of `words` words, ascending; returns their number.
  static uint32_t entries_of_bit_sets(const uint64_t* all, const uint64_t* optional,
                                      uint32_t words, uint32_t* out) {
    uint32_t m = 0;
    for (uint32_t w = 0; w < words; ++w)
      for (uint64_t v = all[w]; v != 0; v &= v - 1) {
        const uint32_t b = static_cast<uint32_t>(std::countr_zero(v));
        out[m++] = (w * 64 + b) * 2 + static_cast<uint32_t>((optional[w] >> b) & 1);
      }
    return m;
  }

  static constexpr uint32_t kBitWords = 4;

  uint32_t max_entries(uint32_t n_items, uint32_t n_perfect) const {
    return n_items + n_perfect + static_cast<uint32_t>(texts_.common_ranks().size());
  }

 private:
  const fim::ItemText& texts_;
  std::vector<uint32_t> cached_;  // perfect extensions of the last call
  std::vector<Poly> polys_;       // polys_[i]: common items and cached_[0 .. i)
};

}  // namespace setmine
