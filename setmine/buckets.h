// The buckets of a collection: the number of lines of every (support, key
// length) pair, counted node by node, then turned into the offset of every
// bucket in the block. All lines of one bucket have the same length, so the
// offsets place every line of the block before any is written.
//
// REQUIRES: the supports counted lie in [min_support, max_support]; the
// counts are complete before place().
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "collection_form.h"
#include "line_arithmetic.h"

namespace setmine {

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
  void place(Form form);

  uint64_t lines() const { return lines_; }
  uint64_t bytes() const { return bytes_; }
  // The most bytes the lines of one support take.
  uint64_t largest_region() const { return largest_; }
  // The bytes of support r's lines: [first, second).
  std::pair<uint64_t, uint64_t> region(uint32_t r) const { return region_[r]; }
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
  uint64_t lines_ = 0, bytes_ = 0, largest_ = 0;

  static constexpr uint32_t kNone = UINT32_MAX;  // no row
};

}  // namespace setmine
