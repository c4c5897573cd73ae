// The text window: bytes [a, b) of the block held in memory, and the tests
// of which lines of a support fall in it, given the cursors of the
// support's buckets (the offset of the next line of every key length).
//
// REQUIRES: cursors and bucket starts of one support, indexed by key length.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "collection_form.h"
#include "line_arithmetic.h"

namespace setmine {

// Bytes [a, b) of the block, held at buf.
struct Window {
  uint64_t a, b;
  char* buf;
};

// Whether any line of a node (key lengths base + x for poly[x] lines) lies
// in window w, given the cursors of its support; if none does, the cursors
// move past its lines.
inline bool touches_window(uint64_t base, const Poly& p, const Suffix& sfx, Form form,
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
inline std::pair<uint64_t, uint64_t> key_range(const std::vector<uint64_t>& row, uint64_t end,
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
inline bool filled(const std::vector<uint64_t>& cur, const std::vector<uint64_t>& row,
            uint64_t end, uint64_t lo, uint64_t hi, const Window& w) {
  for (uint64_t key = lo; key <= hi; ++key) {
    const uint64_t e = key + 1 < row.size() ? row[key + 1] : end;
    if (cur[key] < std::min(e, w.b)) return false;
  }
  return true;
}

}  // namespace setmine
