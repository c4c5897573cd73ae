#include "collection_writer.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "errors.h"
#include "item_text.h"

namespace setmine {

namespace {

constexpr uint32_t kNone = UINT32_MAX;

[[noreturn]] void too_large() {
  throw fim::FimError(
      "Error: the collection would have more than 18446744073709551615 lines or bytes");
}

uint64_t add_checked(uint64_t a, uint64_t b) {
  uint64_t r;
  if (__builtin_add_overflow(a, b, &r)) too_large();
  return r;
}

uint64_t mul_checked(uint64_t a, uint64_t b) {
  uint64_t r;
  if (__builtin_mul_overflow(a, b, &r)) too_large();
  return r;
}

using fim::put_decimal;

// Number of subsets of some items by the total text length of their keys:
// coefficient x counts the subsets whose items take x characters.
using Poly = std::vector<uint64_t>;

// out = in * (1 + z^len).
void add_item(const Poly& in, uint32_t len, Poly& out) {
  out.assign(in.size() + len, 0);
  for (size_t x = 0; x < in.size(); ++x) {
    out[x] = add_checked(out[x], in[x]);
    out[x + len] = add_checked(out[x + len], in[x]);
  }
}

// What follows the key on every line of one support: "(S)\n" in plain
// text, "\": S,\n" in JSON (the key's closing quote included).
struct Suffix {
  char text[32];
  uint32_t len;
};

Suffix make_suffix(uint32_t support, Form form) {
  Suffix s;
  char* p = s.text;
  if (form == Form::kPlain) {
    *p++ = '(';
    p += put_decimal(support, p);
    *p++ = ')';
  } else {
    *p++ = '"';
    *p++ = ':';
    *p++ = ' ';
    p += put_decimal(support, p);
    *p++ = ',';
  }
  *p++ = '\n';
  s.len = static_cast<uint32_t>(p - s.text);
  return s;
}

// Bytes of a line whose key (in plain length: every item with its
// separator) takes `key` characters. The empty JSON key is "*".
uint64_t line_length(uint64_t key, const Suffix& s, Form form) {
  return (form == Form::kJson && key == 0) ? 2 + s.len : key + s.len;
}

// Line counts of every (support, key length) bucket, then the offset of
// every bucket in the block. Rows exist only for the supports that occur.
class Buckets {
 public:
  Buckets(uint32_t min_support, uint32_t max_support)
      : min_(min_support), max_(max_support),
        row_of_(size_t{max_support} - min_support + 1, kNone) {}

  // The row of support s, created if needed.
  uint32_t row_index(uint32_t s) {
    uint32_t& r = row_of_[s - min_];
    if (r == kNone) {
      r = static_cast<uint32_t>(rows_.size());
      rows_.emplace_back();
      support_.push_back(s);
    }
    return r;
  }
  uint32_t find_row(uint32_t s) const { return row_of_[s - min_]; }
  uint32_t rows() const { return static_cast<uint32_t>(rows_.size()); }
  uint32_t support(uint32_t r) const { return support_[r]; }
  const std::vector<uint64_t>& row(uint32_t r) const { return rows_[r]; }

  // Counts the lines of a node in row r: p shifted by the base length.
  void add(uint32_t r, uint64_t base, const Poly& p) {
    std::vector<uint64_t>& row = rows_[r];
    if (row.size() < base + p.size()) row.resize(base + p.size(), 0);
    uint64_t* q = row.data() + base;
    for (size_t x = 0; x < p.size(); ++x) q[x] = add_checked(q[x], p[x]);
  }

  // Turns every count into the offset of its bucket: supports descending,
  // key lengths ascending.
  void place(Form form) {
    region_.assign(rows_.size(), {0, 0});
    uint64_t pos = 0;
    for (uint32_t s = max_ + 1; s-- > min_;) {
      const uint32_t r = row_of_[s - min_];
      if (r == kNone) continue;
      const Suffix sfx = make_suffix(s, form);
      region_[r].first = pos;
      std::vector<uint64_t>& row = rows_[r];
      for (size_t key = 0; key < row.size(); ++key) {
        const uint64_t c = row[key];
        row[key] = pos;
        lines_ = add_checked(lines_, c);
        pos = add_checked(pos, mul_checked(c, line_length(key, sfx, form)));
      }
      region_[r].second = pos;
      largest_ = std::max(largest_, pos - region_[r].first);
      by_offset_.push_back({region_[r].first, s});
    }
    bytes_ = pos;
  }

  uint64_t lines() const { return lines_; }
  uint64_t bytes() const { return bytes_; }
  // The most bytes the lines of one support take.
  uint64_t largest_region() const { return largest_; }
  // The bytes of support r's lines: [first, second).
  std::pair<uint64_t, uint64_t> region(uint32_t r) const { return region_[r]; }
  // The support whose lines hold byte `offset` of the block.
  uint32_t support_at(uint64_t offset) const {
    auto it = std::upper_bound(by_offset_.begin(), by_offset_.end(),
                               std::make_pair(offset, UINT32_MAX));
    return std::prev(it)->second;
  }
  // Supports descending, with their rows.
  template <class F>
  void for_each_descending(F f) const {
    for (uint32_t s = max_ + 1; s-- > min_;)
      if (row_of_[s - min_] != kNone) f(s, row_of_[s - min_]);
  }

 private:
  uint32_t min_, max_;
  std::vector<uint32_t> row_of_;  // support - min_ -> row
  std::vector<std::vector<uint64_t>> rows_;
  std::vector<uint32_t> support_;
  std::vector<std::pair<uint64_t, uint64_t>> region_;
  std::vector<std::pair<uint64_t, uint32_t>> by_offset_;  // region start, support
  uint64_t lines_ = 0, bytes_ = 0, largest_ = 0;
};

// Key lengths and line polynomials of nodes. The polynomials of the
// perfect extensions are kept for every prefix of the last list seen: the
// nodes of one path share theirs.
class NodeLines {
 public:
  explicit NodeLines(const ItemTexts& texts) : texts_(texts), polys_(1, Poly{1}) {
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
  const ItemTexts& texts_;
  std::vector<uint32_t> cached_;  // perfect extensions of the last call
  std::vector<Poly> polys_;       // polys_[i]: common items and cached_[0 .. i)
};

// Memory of a large buffer, taken from the system directly: pages cost
// nothing until touched, and a buffer of megabytes is backed by huge pages
// where the system allows it (one page fault per 2 MB instead of 512).
class LargeBuffer {
 public:
  explicit LargeBuffer(size_t bytes) {
    constexpr size_t kHuge = size_t{2} << 20;
    if (bytes < 2 * kHuge) {
      small_.reset(new char[std::max<size_t>(bytes, 1)]);
      data_ = small_.get();
      return;
    }
    mapped_ = (bytes + 2 * kHuge - 1) / kHuge * kHuge;
    void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    map_ = static_cast<char*>(p);
    data_ = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(map_) + kHuge - 1) / kHuge * kHuge);
    madvise(data_, mapped_ - kHuge, MADV_HUGEPAGE);
  }
  ~LargeBuffer() {
    if (map_) munmap(map_, mapped_);
  }
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  char* get() const { return data_; }

 private:
  std::unique_ptr<char[]> small_;
  char* map_ = nullptr;
  size_t mapped_ = 0;
  char* data_ = nullptr;
};

// Bytes [a, b) of the block, held at buf.
struct Window {
  uint64_t a, b;
  char* buf;
};

// Whether any line of a node (key lengths base + x for poly[x] lines) lies
// in window w, given the cursors of its support; if none does, the cursors
// move past its lines.
bool touches_window(uint64_t base, const Poly& p, const Suffix& sfx, Form form,
                    uint64_t* cur, const Window& w) {
  for (size_t x = 0; x < p.size(); ++x) {
    if (p[x] == 0) continue;
    const uint64_t start = cur[base + x];
    const uint64_t end = start + p[x] * line_length(base + x, sfx, form);
    if (start < w.b && end > w.a) return true;
  }
  for (size_t x = 0; x < p.size(); ++x)
    cur[base + x] += p[x] * line_length(base + x, sfx, form);
  return false;
}

// The key lengths of support row `row` (bucket starts, the region ending
// at `end`) whose buckets meet window w: [lo, hi], empty when lo > hi.
std::pair<uint64_t, uint64_t> key_range(const std::vector<uint64_t>& row, uint64_t end,
                                        const Window& w) {
  uint64_t lo = UINT64_MAX, hi = 0;
  for (size_t key = 0; key < row.size(); ++key) {
    const uint64_t b = row[key], e = key + 1 < row.size() ? row[key + 1] : end;
    if (b < e && b < w.b && e > w.a) {
      lo = std::min<uint64_t>(lo, key);
      hi = key;
    }
  }
  return {lo, hi};
}

// Whether every bucket of [lo, hi] (starts in `row`, the last ending at
// `end`) has its cursor at its end or past the window: the later lines of
// the support are not in it.
bool filled(const std::vector<uint64_t>& cur, const std::vector<uint64_t>& row,
            uint64_t end, uint64_t lo, uint64_t hi, const Window& w) {
  for (uint64_t key = lo; key <= hi; ++key) {
    const uint64_t e = key + 1 < row.size() ? row[key + 1] : end;
    if (cur[key] < std::min(e, w.b)) return false;
  }
  return true;
}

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
  Expander(const ItemTexts& texts, Form form)
      : texts_(texts), form_(form), json_(form == Form::kJson),
        prefix_(new char[texts.total_length() + ItemTexts::kSlot + 8]) {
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
      std::memcpy(items_ + len, texts_.slot(r), ItemTexts::kSlot);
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
    std::memcpy(items_ + len, texts_.slot(r), ItemTexts::kSlot);
    make<kMode>(i + 1, len + texts_.length(r));
  }

  // The line of the key in items_[0 .. len).
  template <bool kFilter>
  void line(uint64_t len) {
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

  const ItemTexts& texts_;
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

// The block goes out window by window; in JSON the comma of the last line
// (the block's last byte but one) is left out.
class BlockOutput {
 public:
  BlockOutput(FdWriter& out, uint64_t bytes, Form form)
      : out_(out), skip_(form == Form::kJson && bytes >= 2 ? bytes - 2 : UINT64_MAX) {}

  void write(const Window& w, uint64_t b) {
    const uint64_t a = w.a;
    if (skip_ >= a && skip_ < b) {
      out_.write(w.buf, skip_ - a);
      out_.write(w.buf + (skip_ + 1 - a), b - skip_ - 1);
    } else {
      out_.write(w.buf, b - a);
    }
  }

 private:
  FdWriter& out_;
  uint64_t skip_;
};

// Nodes kept as records in a bounded arena. Record: the row of its
// support, the number of entries, the entries: as two bit sets over the
// ranks (all items, the optional ones) when there are at most 256 ranks,
// else two to a word when every entry fits 16 bits, else one to a word.
class Records {
 public:
  Records(const ItemTexts& texts, size_t arena_bytes)
      : lines_(texts), capacity_(std::min<size_t>(arena_bytes / 4, UINT32_MAX - 1)),
        arena_(new uint32_t[capacity_]),
        bit_words_(texts.size() <= 64 * NodeLines::kBitWords ? (texts.size() + 63) / 64 : 0),
        packed_(texts.size() <= 32768), usable_(texts.size() < (uint32_t{1} << 31)) {}

  // Words a record of the node takes (an upper bound).
  size_t words(uint32_t n_items, uint32_t n_perfect) const {
    if (bit_words_) return 2 + 4 * size_t{bit_words_};
    const size_t m = lines_.max_entries(n_items, n_perfect);
    return 2 + (packed_ ? (m + 1) / 2 : m);
  }
  size_t capacity() const { return usable_ ? capacity_ : 0; }

  // Keeps the node in row r; false (and nothing kept) when it does not fit.
  bool add(uint32_t r, const uint32_t* items, uint32_t n_items, const uint32_t* perfect,
           uint32_t n_perfect) {
    if (!usable_ || words(n_items, n_perfect) > capacity_ - used_) return false;
    uint32_t* rec = arena_.get() + used_;
    rec[0] = r;
    if (bit_words_) {
      uint64_t all[NodeLines::kBitWords], optional[NodeLines::kBitWords];
      lines_.bit_sets(items, n_items, perfect, n_perfect, all, optional);
      uint32_t m = 0;
      for (uint32_t w = 0; w < bit_words_; ++w) {
        m += static_cast<uint32_t>(std::popcount(all[w]));
        std::memcpy(rec + 2 + 2 * w, &all[w], 8);
        std::memcpy(rec + 2 + 2 * (bit_words_ + w), &optional[w], 8);
      }
      rec[1] = m;
    } else if (packed_) {
      scratch_.resize(size_t{lines_.max_entries(n_items, n_perfect)} + 1);
      const uint32_t m = lines_.entries(items, n_items, perfect, n_perfect, scratch_.data());
      scratch_[m] = 0;
      rec[1] = m;
      for (uint32_t i = 0; i < m; i += 2) rec[2 + i / 2] = scratch_[i] | scratch_[i + 1] << 16;
    } else {
      rec[1] = lines_.entries(items, n_items, perfect, n_perfect, rec + 2);
    }
    used_ += size(rec);
    ++records_;
    return true;
  }

  void clear() {
    used_ = 0;
    records_ = 0;
  }

  // The entries of the record at arena position `at`, unpacked to `out`
  // if need be. REQUIRES: room for all of them at `out`.
  const uint32_t* entries(uint32_t at, uint32_t* out) const {
    const uint32_t* rec = arena_.get() + at;
    if (bit_words_) {
      uint64_t all[NodeLines::kBitWords], optional[NodeLines::kBitWords];
      for (uint32_t w = 0; w < bit_words_; ++w) {
        std::memcpy(&all[w], rec + 2 + 2 * w, 8);
        std::memcpy(&optional[w], rec + 2 + 2 * (bit_words_ + w), 8);
      }
      NodeLines::entries_of_bit_sets(all, optional, bit_words_, out);
      return out;
    }
    if (!packed_) return rec + 2;
    const uint32_t m = rec[1];
    for (uint32_t i = 0; i < m; ++i) out[i] = (rec[2 + i / 2] >> (16 * (i & 1))) & 0xffff;
    return out;
  }
  uint32_t n_entries(uint32_t at) const { return arena_[at + 1]; }
  const uint32_t* at(uint32_t at) const { return arena_.get() + at; }

  // Groups the records by row, each row's in arena order: row r's are
  // order_[first_[r] .. first_[r + 1]) (arena positions).
  void sort_by_row(uint32_t rows) {
    first_.assign(size_t{rows} + 1, 0);
    for (size_t at = 0; at < used_; at += size(&arena_[at])) ++first_[arena_[at] + 1];
    for (uint32_t r = 0; r < rows; ++r) first_[r + 1] += first_[r];
    order_.resize(records_);
    std::vector<uint32_t> fill(first_.begin(), first_.end() - 1);
    for (size_t at = 0; at < used_; at += size(&arena_[at]))
      order_[fill[arena_[at]]++] = static_cast<uint32_t>(at);
  }
  const uint32_t* begin(uint32_t r) const { return order_.data() + first_[r]; }
  const uint32_t* end(uint32_t r) const { return order_.data() + first_[r + 1]; }

  NodeLines& lines() { return lines_; }

 private:
  // Words of the record at rec.
  size_t size(const uint32_t* rec) const {
    if (bit_words_) return 2 + 4 * size_t{bit_words_};
    return 2 + (packed_ ? (size_t{rec[1]} + 1) / 2 : rec[1]);
  }

  NodeLines lines_;
  size_t capacity_, used_ = 0;
  std::unique_ptr<uint32_t[]> arena_;
  uint32_t bit_words_;  // words of the rank bit sets; 0: entries instead
  bool packed_, usable_;
  uint64_t records_ = 0;
  std::vector<uint32_t> first_, order_, scratch_;
};

// The first search: counts the buckets and the record words of every
// support, and keeps the nodes as records while they all fit.
class FirstPass : public NodeSink {
 public:
  FirstPass(Buckets& buckets, Records& records) : buckets_(buckets), records_(records) {}

  void node(const uint32_t* items, uint32_t n_items, const uint32_t* perfect,
            uint32_t n_perfect, uint32_t support) override {
    ++nodes_;
    NodeLines& lines = records_.lines();
    const uint32_t r = buckets_.row_index(support);
    buckets_.add(r, lines.base_length(items, n_items), lines.poly(perfect, n_perfect));
    if (words_.size() <= r) words_.resize(size_t{r} + 1, 0);
    words_[r] += records_.words(n_items, n_perfect);
    if (fits_ && !records_.add(r, items, n_items, perfect, n_perfect)) {
      fits_ = false;
      records_.clear();
    }
  }

  bool fits() const { return fits_; }
  uint64_t nodes() const { return nodes_; }
  // Arena words the records of row r take.
  uint64_t words(uint32_t r) const { return r < words_.size() ? words_[r] : 0; }

 private:
  Buckets& buckets_;
  Records& records_;
  std::vector<uint64_t> words_;
  bool fits_ = true;
  uint64_t nodes_ = 0;
};

// A later search: keeps the nodes of the supports lo .. hi as records.
class RangePass : public NodeSink {
 public:
  RangePass(const Buckets& buckets, Records& records, uint32_t lo, uint32_t hi)
      : buckets_(buckets), records_(records), lo_(lo), hi_(hi) {}

  void node(const uint32_t* items, uint32_t n_items, const uint32_t* perfect,
            uint32_t n_perfect, uint32_t support) override {
    if (support < lo_ || support > hi_) return;
    // The first search measured these records: they fit.
    records_.add(buckets_.find_row(support), items, n_items, perfect, n_perfect);
  }

 private:
  const Buckets& buckets_;
  Records& records_;
  uint32_t lo_, hi_;
};

// One search per window of text, for a support whose records alone do not
// fit the arena.
class WindowPass : public NodeSink {
 public:
  WindowPass(const ItemTexts& texts, const Buckets& buckets, Form form)
      : lines_(texts), buckets_(buckets), form_(form), expander_(texts, form),
        cursors_(buckets.rows()), keys_(buckets.rows()) {}

  // Prepares the search for window w: supports s_lo .. s_hi.
  void start(const Window& w, uint32_t s_lo, uint32_t s_hi) {
    w_ = w;
    s_lo_ = s_lo;
    s_hi_ = s_hi;
    for (uint32_t r = 0; r < buckets_.rows(); ++r) {
      const uint32_t s = buckets_.support(r);
      if (s >= s_lo && s <= s_hi) {
        cursors_[r] = buckets_.row(r);
        keys_[r] = key_range(cursors_[r], buckets_.region(r).second, w);
      } else {
        std::vector<uint64_t>().swap(cursors_[r]);
      }
    }
  }

  void node(const uint32_t* items, uint32_t n_items, const uint32_t* perfect,
            uint32_t n_perfect, uint32_t support) override {
    if (support < s_lo_ || support > s_hi_) return;
    const uint32_t r = buckets_.find_row(support);
    const auto [lo, hi] = keys_[r];
    if (lo > hi) return;
    const Suffix sfx = make_suffix(support, form_);
    uint64_t* cur = cursors_[r].data();
    const Poly& p = lines_.poly(perfect, n_perfect);
    if (!touches_window(lines_.base_length(items, n_items), p, sfx, form_, cur, w_)) return;
    entries_.resize(lines_.max_entries(n_items, n_perfect));
    const uint32_t m = lines_.entries(items, n_items, perfect, n_perfect, entries_.data());
    expander_.expand(entries_.data(), m, sfx, cur, w_, lo, hi, Expander::kPart);
  }

 private:
  NodeLines lines_;
  const Buckets& buckets_;
  Form form_;
  Expander expander_;
  // Of the window's supports: the cursors, and the key lengths that meet
  // the window.
  std::vector<std::vector<uint64_t>> cursors_;
  std::vector<std::pair<uint64_t, uint64_t>> keys_;
  std::vector<uint32_t> entries_;
  Window w_{};
  uint32_t s_lo_ = 0, s_hi_ = 0;
};

// The lines of the block, support by support from the highest, through
// the window. A window starts where a support's lines start whenever they
// fit it; the lines of a support larger than the window go through in
// slabs of whole buckets (key lengths), a bucket larger than the window in
// parts.
class BlockWriter {
 public:
  BlockWriter(const Buckets& buckets, const ItemTexts& texts, Form form, size_t window_bytes,
              BlockOutput& block)
      : buckets_(buckets), form_(form), total_(buckets.bytes()),
        // No larger than needed for the largest support to fit (untouched
        // memory is free, but every page touched costs a fault), and at
        // least 1 MB (within the bound) so that the writes stay large.
        size_(std::min<uint64_t>({window_bytes, total_,
                                  std::max<uint64_t>(buckets.largest_region(),
                                                     std::min<uint64_t>(window_bytes, 1 << 20))})),
        buf_(size_), expander_(texts, form), block_(block) {}

  uint64_t window_size() const { return size_; }

  // Writes support s (row r) from its records.
  void write(uint32_t s, uint32_t r, const Records& records) {
    const Suffix sfx = make_suffix(s, form_);
    const auto [begin, end] = buckets_.region(r);
    if (end - a_ > size_ && begin > a_) flush(begin);
    if (end - a_ <= size_) {
      emit(r, sfx, Window{a_, a_ + size_, buf_.get()}, Expander::kAll, records);
      return;
    }
    // Slabs: as many whole buckets as fit, or part of one bucket.
    const std::vector<uint64_t>& row = buckets_.row(r);
    size_t key = 0;
    while (a_ < end) {
      const bool at_start = a_ == row[key];  // a slab of whole buckets begins here
      uint64_t b = a_;
      while (key < row.size()) {
        const uint64_t e = key + 1 < row.size() ? row[key + 1] : end;
        if (e - a_ > size_) break;
        b = e;
        ++key;
      }
      const bool inside = b == a_;
      if (inside) b = a_ + size_;
      emit(r, sfx, Window{a_, b, buf_.get()},
           at_start && !inside ? Expander::kKeys : Expander::kPart, records);
      flush(b);
    }
  }

  // Writes support s (row r) by one search per window of its lines.
  void write_by_search(uint32_t s, uint32_t r, FrequentMiner& miner, WindowPass& pass,
                       WriterStats* stats) {
    const auto [begin, end] = buckets_.region(r);
    flush(begin);
    while (a_ < end) {
      const Window w{a_, std::min(end, a_ + size_), buf_.get()};
      pass.start(w, s, s);
      miner.run(s, pass);
      ++stats->searches;
      ++stats->window_searches;
      flush(w.b);
    }
  }

  void finish() { flush(total_); }

 private:
  // The lines of support row r (with suffix sfx) that fall in [w.a, w.b).
  void emit(uint32_t r, const Suffix& sfx, const Window& w, Expander::Mode mode,
            const Records& records) {
    const std::vector<uint64_t>& row = buckets_.row(r);
    const uint64_t end = buckets_.region(r).second;
    cur_ = row;
    uint64_t lo = 0, hi = UINT64_MAX;
    if (mode != Expander::kAll) std::tie(lo, hi) = key_range(row, end, w);
    if (lo > hi) return;
    const uint32_t* const stop = records.end(r);
    for (const uint32_t* at = records.begin(r); at != stop; ++at) {
      if (stop - at > 8) __builtin_prefetch(records.at(at[8]));
      const uint32_t m = records.n_entries(*at);
      if (scratch_.size() < m) scratch_.resize(m);
      expander_.expand(records.entries(*at, scratch_.data()), m, sfx, cur_.data(), w, lo, hi,
                       mode);
      if (mode != Expander::kAll && filled(cur_, row, end, lo, hi, w)) return;
    }
  }

  // Writes the window's bytes up to block offset `upto`; the window then
  // starts there.
  void flush(uint64_t upto) {
    if (upto == a_) return;
    block_.write(Window{a_, upto, buf_.get()}, upto);
    a_ = upto;
  }

  const Buckets& buckets_;
  Form form_;
  uint64_t total_, size_;
  LargeBuffer buf_;
  Expander expander_;
  BlockOutput& block_;
  uint64_t a_ = 0;  // the window: block bytes [a_, a_ + size_) at buf_
  std::vector<uint64_t> cur_;
  std::vector<uint32_t> scratch_;
};

std::string header(const CollectionParams& p, uint64_t lines) {
  std::string h = "# size: " + std::to_string(lines) + "\n";
  const bool eps = !p.epsilon.empty();
  if (p.form == Form::kPlain) {
    h += "minimum_frequency: " + p.theta + "\n";
    if (eps) h += "eps: " + p.epsilon + "\n";
  } else {
    h += "{\n\t\"params\": {\n\t\tminimum_frequency: " + p.theta + (eps ? ",\n" : "\n");
    if (eps) h += "\t\teps: " + p.epsilon + "\n";
    h += "\t},\n\t\"itemsets\": {\n";
  }
  return h;
}

}  // namespace

ItemTexts::ItemTexts(const fim::Database& db, Form form)
    : rank_(db.n_items), item_length_(db.n_items) {
  const char sep = form == Form::kPlain ? ' ' : '_';
  // Every value that can be written, ascending; kept items and common
  // items are distinct values.
  std::vector<std::pair<uint64_t, uint32_t>> order;  // value, kept id or none
  order.reserve(db.n_items + db.common_items.size());
  for (uint32_t i = 0; i < db.n_items; ++i) order.push_back({db.item_value[i], i});
  for (uint64_t v : db.common_items) order.push_back({v, kNone});
  std::sort(order.begin(), order.end());
  text_.resize(order.size() * kSlot);
  length_.resize(order.size());
  for (uint32_t r = 0; r < order.size(); ++r) {
    const auto [value, item] = order[r];
    char* s = &text_[size_t{r} * kSlot];
    const int n = put_decimal(value, s);
    s[n] = sep;
    length_[r] = static_cast<uint32_t>(n + 1);
    total_ += length_[r];
    if (item == kNone) {
      common_.push_back(r);
    } else {
      rank_[item] = r;
      item_length_[item] = length_[r];
    }
  }
}

WriterStats write_collection(FrequentMiner& miner, const ItemTexts& texts,
                             const CollectionParams& params, FdWriter& out,
                             const WriterMemory& memory) {
  WriterStats stats;
  Buckets buckets(params.min_support, params.n_transactions);
  Records records(texts, memory.records);
  FirstPass first(buckets, records);
  miner.run(params.min_support, first);
  stats.nodes = first.nodes();
  stats.searches = 1;
  buckets.place(params.form);
  stats.lines = buckets.lines();
  stats.block_bytes = buckets.bytes();
  stats.records_fit = first.fits();

  out.put(header(params, buckets.lines()));
  BlockOutput block(out, buckets.bytes(), params.form);
  BlockWriter writer(buckets, texts, params.form, memory.window, block);
  if (first.fits()) {
    records.sort_by_row(buckets.rows());
    buckets.for_each_descending([&](uint32_t s, uint32_t r) { writer.write(s, r, records); });
  } else {
    // Ranges of supports whose records fit the arena, from the highest
    // supports down, one search each, pruned at the range's lowest
    // support; a support whose records alone overflow the arena, one
    // search per window of its text.
    std::vector<std::pair<uint32_t, uint32_t>> rows;  // support, row; descending
    buckets.for_each_descending([&](uint32_t s, uint32_t r) { rows.push_back({s, r}); });
    WindowPass window_pass(texts, buckets, params.form);
    for (size_t i = 0; i < rows.size();) {
      if (first.words(rows[i].second) > records.capacity()) {
        writer.write_by_search(rows[i].first, rows[i].second, miner, window_pass, &stats);
        ++i;
        continue;
      }
      size_t j = i;
      for (uint64_t words = 0; j < rows.size(); ++j) {
        words += first.words(rows[j].second);
        if (words > records.capacity()) break;
      }
      const uint32_t hi = rows[i].first, lo = rows[j - 1].first;
      records.clear();
      RangePass range(buckets, records, lo, hi);
      miner.run(lo, range);
      ++stats.searches;
      ++stats.range_searches;
      records.sort_by_row(buckets.rows());
      for (; i < j; ++i) writer.write(rows[i].first, rows[i].second, records);
    }
  }
  writer.finish();
  if (params.form == Form::kJson) out.put("\t}\n}\n");
  out.flush();
  return stats;
}

}  // namespace setmine
