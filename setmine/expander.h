// The expander: the lines of one node (its items with every subset of its
// optional ones) written into the text window at their buckets' cursors.
// All of it is the innermost loop of the output, kept here inline.
//
// REQUIRES: the entries as NodeLines::entries writes them, the cursors of
// the node's support (see Expander::expand).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "collection_form.h"
#include "item_text.h"
#include "line_arithmetic.h"
#include "window.h"

namespace setmine {

// Writes the lines of one node into a window, each at its bucket's cursor:
// the node's items with every subset of its optional ones. Only the lines
// whose key length lies in a given range are made; the others are not in
// the window, and their cursors are left behind. When the window holds
// only part of some buckets, a large subtree of the subsets whose lines all
// fall before the window is passed over by moving the cursors past them
// (counted by the polynomial of its optional items), so that a bucket
// larger than the window costs about its share per window.
class Expander {
 public:
  Expander(const fim::ItemText& texts, Form form)
      : texts_(texts), form_(form), json_(form == Form::kJson),
        prefix_(new char[texts.total_length() + fim::ItemText::kSlot + 8]) {
    // JSON keys open with a quote; the items follow it.
    prefix_[0] = '"';
    items_ = prefix_.get() + (json_ ? 1 : 0);
  }

  // What the window holds of the node's support: every line, the whole
  // buckets of the key lengths [lo, hi], or parts of those buckets.
  enum Mode { kAll, kKeys, kPart };

  // REQUIRES: entries as NodeLines::entries writes them; cur indexed by key
  // length, for the node's support; the window holds no line of the
  // support with a key length outside [lo, hi].
  void expand(const uint32_t* e, uint32_t m, const Suffix& sfx, uint64_t* cur,
              const Window& w, uint64_t lo, uint64_t hi, Mode mode) {
    e_ = e;
    m_ = m;
    sfx_ = &sfx;
    cur_ = cur;
    w_ = w;
    lo_ = lo;
    hi_ = hi;
    if (mode == kAll) {
      make<kAll>(0, 0);
      return;
    }
    // Text lengths of the required and of the optional items from each
    // entry on, and the number of optional ones.
    required_.resize(size_t{m} + 1);
    optional_.resize(size_t{m} + 1);
    n_optional_.resize(size_t{m} + 1);
    required_[m] = optional_[m] = 0;
    n_optional_[m] = 0;
    for (uint32_t i = m; i-- > 0;) {
      const uint32_t len = texts_.length(e[i] >> 1);
      const bool opt = e[i] & 1;
      required_[i] = required_[i + 1] + (opt ? 0 : len);
      optional_[i] = optional_[i + 1] + (opt ? len : 0);
      n_optional_[i] = n_optional_[i + 1] + opt;
    }
    if (mode == kKeys) {
      sums();
      if (!reaches_sum(0, required_[0])) return;
      make<kKeys>(0, 0);
      return;
    }
    suffix_polys();
    if (place(0, required_[0]) != kInside) return;
    make<kPart>(0, 0);
  }

 private:
  // sums_[i * words_ ..]: bit x is set when the optional items from entry
  // i on have a subset of text length x.
  void sums() {
    words_ = static_cast<uint32_t>(optional_[0] / 64 + 1);
    sums_.assign(size_t{m_ + 1} * words_, 0);
    sums_[size_t{m_} * words_] = 1;
    for (uint32_t i = m_; i-- > 0;) {
      const uint64_t* next = &sums_[size_t{i + 1} * words_];
      uint64_t* cur = &sums_[size_t{i} * words_];
      for (uint32_t q = 0; q < words_; ++q) cur[q] = next[q];
      if (!(e_[i] & 1)) continue;
      // cur |= next << len
      const uint32_t len = texts_.length(e_[i] >> 1);
      const uint32_t shift_words = len / 64, shift_bits = len % 64;
      for (uint32_t q = words_; q-- > shift_words;) {
        const uint32_t from = q - shift_words;
        uint64_t v = next[from] << shift_bits;
        if (shift_bits && from > 0) v |= next[from - 1] >> (64 - shift_bits);
        cur[q] |= v;
      }
    }
  }

  // Whether some line below entry i (key length `least` + x, x a subset
  // length of the optional items from i on) has a key length in [lo, hi].
  bool reaches_sum(uint32_t i, uint64_t least) const {
    const uint64_t from = std::max(lo_, least), to = std::min(hi_, least + optional_[i]);
    if (from > to) return false;
    const uint64_t* bits = &sums_[size_t{i} * words_];
    const uint64_t a = from - least, b = to - least;  // bits a .. b
    for (uint64_t q = a / 64; q <= b / 64; ++q) {
      uint64_t v = bits[q];
      if (q == a / 64) v &= ~uint64_t{0} << (a % 64);
      if (q == b / 64 && b % 64 != 63) v &= (uint64_t{1} << (b % 64 + 1)) - 1;
      if (v) return true;
    }
    return false;
  }

  // Subtrees with at least this many optional items (2^k lines) are tested
  // for lying wholly before the window.
  static constexpr uint32_t kSkipOptional = 4;

  // poly_[at_[i] ..]: lines by added length of the optional items from
  // entry i on (optional_[i] + 1 coefficients); nonzero_[at_[i] + i + x]:
  // how many of the first x are not 0.
  void suffix_polys() {
    at_.resize(size_t{m_} + 1);
    size_t total = 0;
    for (uint32_t i = 0; i <= m_; ++i) {
      at_[i] = total;
      total += optional_[i] + 1;
    }
    poly_.assign(total, 0);
    nonzero_.resize(total + m_ + 1);
    poly_[at_[m_]] = 1;
    for (uint32_t i = m_ + 1; i-- > 0;) {
      uint64_t* p = &poly_[at_[i]];
      const size_t n = optional_[i] + 1;
      if (i < m_) {
        const uint64_t* next = &poly_[at_[i + 1]];
        const size_t n_next = optional_[i + 1] + 1;
        for (size_t x = 0; x < n_next; ++x) p[x] = next[x];
        if (e_[i] & 1) {
          const uint32_t len = texts_.length(e_[i] >> 1);
          for (size_t x = 0; x < n_next; ++x) p[x + len] += next[x];
        }
      }
      uint32_t* z = &nonzero_[at_[i] + i];
      z[0] = 0;
      for (size_t x = 0; x < n; ++x) z[x + 1] = z[x] + (p[x] != 0);
    }
  }

  // Whether some line below entry i (key length `least` + x for
  // poly_[at_[i] + x] of them) has a key length in [lo, hi].
  bool reaches(uint32_t i, uint64_t least) const {
    const uint64_t from = std::max(lo_, least), to = std::min(hi_, least + optional_[i]);
    if (from > to) return false;
    const uint32_t* z = &nonzero_[at_[i] + i];
    return z[to - least + 1] != z[from - least];
  }

  enum Place { kBefore, kInside, kAfter };

  // Where the lines below entry i (key length `least` + x for
  // poly_[at_[i] + x] of them) in the buckets of [lo, hi] lie: all before
  // the window (then the cursors move past them), all after it, or not.
  Place place(uint32_t i, uint64_t least) {
    const uint64_t* p = &poly_[at_[i]];
    const uint64_t from = std::max(lo_, least), to = std::min(hi_, least + optional_[i]);
    bool before = true, after = true;
    for (uint64_t key = from; key <= to; ++key) {
      const uint64_t c = p[key - least];
      if (c == 0) continue;
      before = before && cur_[key] + c * line_length(key, *sfx_, form_) <= w_.a;
      after = after && cur_[key] >= w_.b;
    }
    if (after) return kAfter;
    if (!before) return kInside;
    for (uint64_t key = from; key <= to; ++key)
      cur_[key] += p[key - least] * line_length(key, *sfx_, form_);
    return kBefore;
  }

  template <Mode kMode>
  void make(uint32_t i, uint64_t len) {
    // Required items go in as they come; each optional one doubles the lines.
    for (; i < m_ && !(e_[i] & 1); ++i) {
      const uint32_t r = e_[i] >> 1;
      std::memcpy(items_ + len, texts_.slot(r), fim::ItemText::kSlot);
      len += texts_.length(r);
    }
    if (i == m_) {
      if (kMode == kAll || (len >= lo_ && len <= hi_)) line<kMode == kPart>(len);
      return;
    }
    // Every line below has a key length of least + x, x a length the
    // optional items from i on can add up to.
    if constexpr (kMode == kKeys) {
      if (!reaches_sum(i, len + required_[i])) return;
    } else if constexpr (kMode == kPart) {
      const uint64_t least = len + required_[i];
      if (!reaches(i, least)) return;
      if (n_optional_[i] >= kSkipOptional && place(i, least) != kInside) return;
    }
    const uint32_t r = e_[i] >> 1;
    make<kMode>(i + 1, len);
    std::memcpy(items_ + len, texts_.slot(r), fim::ItemText::kSlot);
    make<kMode>(i + 1, len + texts_.length(r));
  }

  // The line of the key in items_[0 .. len); forced inline into make, as
  // the compiler does not do by itself for a function of a header.
  template <bool kFilter>
  [[gnu::always_inline]] void line(uint64_t len) {
    const Suffix& sfx = *sfx_;
    const bool star = json_ && len == 0;
    const uint64_t size = star ? 2 + sfx.len : len + sfx.len;
    uint64_t& c = cur_[len];
    const uint64_t off = c;
    c += size;
    // A JSON line is prefix_[0 .. len) (the quote and the items without the
    // last separator) and the suffix; "*" stands for the empty key.
    const char* key = star ? "\"*" : prefix_.get();
    const size_t key_len = star ? 2 : len;
    if (!kFilter || (off >= w_.a && off + size <= w_.b)) {
      char* d = w_.buf + (off - w_.a);
      std::memcpy(d, key, key_len);
      std::memcpy(d + key_len, sfx.text, sfx.len);
    } else if (off < w_.b && off + size > w_.a) {
      // A line across a window boundary: the part inside.
      std::string text(key, key_len);
      text.append(sfx.text, sfx.len);
      const uint64_t from = std::max(off, w_.a), to = std::min(off + size, w_.b);
      std::memcpy(w_.buf + (from - w_.a), text.data() + (from - off), to - from);
    }
  }

  const fim::ItemText& texts_;
  Form form_;
  bool json_;
  std::unique_ptr<char[]> prefix_;
  char* items_;
  const uint32_t* e_ = nullptr;
  uint32_t m_ = 0;
  const Suffix* sfx_ = nullptr;
  uint64_t* cur_ = nullptr;
  Window w_{};
  uint64_t lo_ = 0, hi_ = 0;
  std::vector<uint64_t> required_, optional_;
  std::vector<uint32_t> n_optional_;
  std::vector<size_t> at_;
  std::vector<uint64_t> poly_;
  std::vector<uint32_t> nonzero_;
  uint32_t words_ = 1;
  std::vector<uint64_t> sums_;
};

}  // namespace setmine
