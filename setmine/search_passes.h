// The receivers of the collection's searches: the first search, which
// counts every bucket and keeps the nodes as records while they fit; a
// range search, which keeps the records of a range of supports; a window
// search, which writes the lines of one support that fall in one window.
// Which searches run, and when, is decided by write_collection alone.
//
// REQUIRES: a range or window search over the supports, buckets and item
// texts of the first search of the same collection.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "buckets.h"
#include "collection_form.h"
#include "expander.h"
#include "frequent_miner.h"
#include "item_text.h"
#include "node_lines.h"
#include "records.h"
#include "window.h"

namespace setmine {

// The first search: counts the buckets and the record words of every
// support, and keeps the nodes as records while they all fit. A search on
// several threads has one for each, keeping its records in its own part,
// merged into the first thread's at the end.
class FirstPass : public NodeSink {
 public:
  FirstPass(Buckets& buckets, Records& records) : FirstPass(buckets, records, records.whole()) {}
  FirstPass(Buckets& buckets, const Records& records, Records::Part& part)
      : buckets_(buckets), records_(records), part_(part) {}

  void node(const uint32_t* items, uint32_t n_items, const uint32_t* perfect,
            uint32_t n_perfect, uint32_t support) override;

  bool fits() const { return fits_; }
  uint64_t nodes() const { return nodes_; }
  // Arena words the records of row r take.
  uint64_t words(uint32_t r) const { return r < words_.size() ? words_[r] : 0; }

  // Adds the counts of another thread's search, whose rows and records
  // were in `other_buckets` (renumbered to this one's rows); the records
  // fit when both kept all of theirs.
  void merge(const FirstPass& other, const Buckets& other_buckets);

 private:
  Buckets& buckets_;
  const Records& records_;
  Records::Part& part_;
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
            uint32_t n_perfect, uint32_t support) override;

 private:
  const Buckets& buckets_;
  Records& records_;
  uint32_t lo_, hi_;
};

// One search per window of text, for a support whose records alone do not
// fit the arena.
class WindowPass : public NodeSink {
 public:
  WindowPass(const fim::ItemText& texts, const Buckets& buckets, Form form)
      : lines_(texts), buckets_(buckets), form_(form), expander_(texts, form),
        cursors_(buckets.rows()), keys_(buckets.rows()) {}

  // Prepares the search for window w: supports s_lo .. s_hi.
  void start(const Window& w, uint32_t s_lo, uint32_t s_hi);

  void node(const uint32_t* items, uint32_t n_items, const uint32_t* perfect,
            uint32_t n_perfect, uint32_t support) override;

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

}  // namespace setmine
