#include "block_writer.h"

#include <tuple>

namespace setmine {

void BlockWriter::write(uint32_t s, uint32_t r, const Records& records) {
  const Suffix sfx = make_suffix(s, form_);
  const auto [begin, end] = buckets_.region(r);
  if (end - a_ > size_ && begin > a_) flush(begin);
  if (end - a_ <= size_) {
    emit(r, sfx, Window{a_, a_ + size_, buf_.data()}, Expander::kAll, records);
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
    emit(r, sfx, Window{a_, b, buf_.data()},
         at_start && !inside ? Expander::kKeys : Expander::kPart, records);
    flush(b);
  }
}

void BlockWriter::emit(uint32_t r, const Suffix& sfx, const Window& w, Expander::Mode mode,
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

void BlockWriter::flush(uint64_t upto) {
  if (upto == a_) return;
  block_.write(Window{a_, upto, buf_.data()}, upto);
  a_ = upto;
}

}  // namespace setmine
