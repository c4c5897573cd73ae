// The block writer: the itemset lines of the collection, support by
// support from the highest, laid out from the records through one text
// window and written out window by window.
//
// It writes what it is given and never runs a search: when a support's
// lines come from searches instead of records, the caller fills the
// windows that window_up_to() hands out and writes each out with flush().
//
// REQUIRES: the Buckets placed; the supports written in descending order,
// each once; the records of a support grouped by row (Records::sort_by_row).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "buckets.h"
#include "checked_output.h"
#include "collection_form.h"
#include "expander.h"
#include "item_text.h"
#include "line_arithmetic.h"
#include "page_block.h"
#include "records.h"
#include "window.h"

namespace setmine {

// The block goes out window by window, straight from the window, in write
// calls of at most velora::kWritePiece bytes; in JSON the comma of the last
// line (the block's last byte but one) is left out.
class BlockOutput {
 public:
  BlockOutput(fim::CheckedOutput& out, uint64_t bytes, Form form)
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
  fim::CheckedOutput& out_;
  uint64_t skip_;
};

// The lines of the block, support by support from the highest, through
// the window. A window starts where a support's lines start whenever they
// fit it; the lines of a support larger than the window go through in
// slabs of whole buckets (key lengths), a bucket larger than the window in
// parts.
class BlockWriter {
 public:
  BlockWriter(const Buckets& buckets, const fim::ItemText& texts, Form form,
              size_t window_bytes, BlockOutput& block)
      : buckets_(buckets), form_(form), total_(buckets.bytes()),
        // No larger than needed for the largest support to fit (untouched
        // memory is free, but every page touched costs a fault), and at
        // least 1 MB (within the bound) so that the writes stay large.
        size_(std::min<uint64_t>({window_bytes, total_,
                                  std::max<uint64_t>(buckets.largest_region(),
                                                     std::min<uint64_t>(window_bytes, 1 << 20))})),
        buf_(std::max<uint64_t>(size_, 1)), expander_(texts, form), block_(block) {}

  uint64_t window_size() const { return size_; }

  // Writes support s (row r) from its records.
  void write(uint32_t s, uint32_t r, const Records& records);

  // Lines filled by the caller: the block offset written up to, and the
  // window from there to at most `end`, to be filled and then flushed.
  uint64_t position() const { return a_; }
  Window window_up_to(uint64_t end) const {
    return Window{a_, std::min(end, a_ + size_), buf_.data()};
  }

  // Writes the window's bytes up to block offset `upto`; the window then
  // starts there.
  void flush(uint64_t upto);

  void finish() { flush(total_); }

 private:
  // The lines of support row r (with suffix sfx) that fall in [w.a, w.b).
  void emit(uint32_t r, const Suffix& sfx, const Window& w, Expander::Mode mode,
            const Records& records);

  const Buckets& buckets_;
  Form form_;
  uint64_t total_, size_;
  velora::PageBlock buf_;  // at least one byte: never a null window
  Expander expander_;
  BlockOutput& block_;
  uint64_t a_ = 0;  // the window: block bytes [a_, a_ + size_) at buf_
  std::vector<uint64_t> cur_;
  std::vector<uint32_t> scratch_;
};

}  // namespace setmine
