// Bitmap core: every item has a column of one bit per transaction. A node
// of the search holds its transaction set as the list of its non-zero
// 64-bit words (index and value), so intersecting and testing inclusion
// cost in proportion to the words the set still touches, not to the number
// of transactions.
#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

#include "bit_columns.h"
#include "closed_miner.h"
#include "parallel_search.h"

namespace fim {

namespace {

// Transaction set and item list of one node. `items` holds every item
// outside the node's itemset that can still matter below it, ascending:
// the ones below the node's core item only for the closure test, the ones
// above it also as extensions, those at positions next .. end - 1 here.
struct Level {
  std::unique_ptr<uint32_t[]> idx;
  std::unique_ptr<uint64_t[]> val;
  uint32_t n_words = 0;
  std::vector<uint32_t> items;
  size_t next = 0;  // position in `items` of the next extension to try
  size_t end = 0;   // position after the last extension to try
  size_t set_size = 0;  // the node's itemset: itemset_[0 .. set_size)

  Level(uint32_t words, uint32_t n_items)
      : idx(new uint32_t[words]), val(new uint64_t[words]) {
    items.reserve(n_items);
  }
};

// What every thread of a search reads: the columns and item supports.
struct BitmapData {
  SupportRange range;
  uint32_t n_items;
  std::vector<uint32_t> support;  // of every item, non-decreasing
  uint32_t words;  // of a column
  BitColumns columns;

  BitmapData(Database&& db, SupportRange r)
      : range(r), n_items(db.n_items), support(std::move(db.support)),
        words(column_words(db.n_transactions)), columns(db) {}
};

// A part of the search: the node, its extensions to try, its itemset.
struct BitmapTask {
  std::unique_ptr<Level> node;
  std::vector<uint32_t> itemset;  // when the items are written
  SegmentQueue::Segment* segment = nullptr;
};

BitmapTask root_task(const BitmapData& data) {
  BitmapTask t;
  t.node = std::make_unique<Level>(data.words, data.n_items);
  data.columns.full_set(t.node->idx.get(), t.node->val.get());
  t.node->n_words = data.words;
  for (uint32_t j = 0; j < data.n_items; ++j) t.node->items.push_back(j);
  t.node->end = data.n_items;
  return t;
}

using BitmapSeat = Team<BitmapTask>::Seat;

class BitmapMiner {
 public:
  // `seat`: the thread's place in a parallel search, or null.
  BitmapMiner(const BitmapData& data, OutputWriter& out, BitmapSeat* seat)
      : range_(data.range), out_(out), seat_(seat),
        slots_(out.writes_tids() ? out.tid_text().slots() : nullptr),
        items_(out.writes_items()), n_items_(data.n_items),
        support_(data.support.data()), words_(data.words), columns_(data.columns) {}

  void run(BitmapTask&& t) {
    if (levels_.empty()) levels_.push_back(nullptr);
    levels_[0] = std::move(t.node);
    itemset_ = std::move(t.itemset);
    search();
  }

 private:
  Level& level(size_t d) {
    while (levels_.size() <= d)
      levels_.push_back(std::make_unique<Level>(words_, n_items_));
    return *levels_[d];
  }

  // Gives the last half of the extensions left at the shallowest level
  // that has any to a waiting thread (d: the current level). Out of line,
  // so that the search loop keeps the code it has on one thread.
  [[gnu::noinline, gnu::cold]] void respond(size_t d) {
    seat_->check_stop();
    for (size_t s = 0; s <= d; ++s) {
      Level& l = *levels_[s];
      // The current level keeps the candidate it tries next, so that every
      // task makes progress before it gives the rest away.
      if (l.next + (s == d) >= l.end) continue;
      if (!seat_->claim()) return;
      BitmapTask t;
      t.node = std::make_unique<Level>(words_, n_items_);
      Level& c = *t.node;
      std::copy_n(l.idx.get(), l.n_words, c.idx.get());
      std::copy_n(l.val.get(), l.n_words, c.val.get());
      c.n_words = l.n_words;
      c.items = l.items;
      c.next = l.next + (l.end - l.next) / 2;
      c.end = l.end;
      c.set_size = l.set_size;
      if (items_) t.itemset.assign(itemset_.begin(), itemset_.begin() + l.set_size);
      l.end = c.next;
      seat_->give(std::move(t));
      return;
    }
    seat_->dry();
  }

  static bool contained(const Level& s, const uint64_t* col) {
    for (uint32_t q = 0; q < s.n_words; ++q)
      if (s.val[q] & ~col[s.idx[q]]) return false;
    return true;
  }

  enum Relation { kInfrequent, kFrequent, kInClosure };

  // How item column `col` relates to the transaction set `s`: holds all of
  // it, holds at least `min_support` of it, or neither. Stops as soon as
  // the answer is known.
  static Relation relate(const Level& s, const uint64_t* col,
                         uint32_t min_support) {
    uint32_t c = 0;
    bool all = true;
    for (uint32_t q = 0; q < s.n_words; ++q) {
      const uint64_t v = s.val[q];
      const uint64_t common = v & col[s.idx[q]];
      all = all && common == v;
      c += static_cast<uint32_t>(std::popcount(common));
      if (!all && c >= min_support) return kFrequent;
    }
    if (all) return kInClosure;
    return c >= min_support ? kFrequent : kInfrequent;
  }

  void write(const Level& s, uint32_t support) {
    if (items_) out_.put_itemset(itemset_.data(), s.set_size, support);
    if (!slots_) return;
    for (uint32_t q = 0; q < s.n_words; ++q) {
      uint64_t v = s.val[q];
      const uint32_t base = s.idx[q] * 64;
      char* p = out_.cursor(64);
      while (v) {
        p = TidText::copy_to(p, slots_,
                             base + static_cast<uint32_t>(std::countr_zero(v)));
        v &= v - 1;
      }
      out_.commit(p);
    }
    out_.end_line();
  }

  // Depth-first search with an explicit stack of levels (deep searches
  // cannot exhaust the call stack). Each level extends its node by its
  // items from position `next` on, the ones above its core item.
  void search() {
    // What the loop reads on every item, in locals: the members could be
    // changed by the loop's stores as far as the compiler knows.
    const uint64_t* const bits = columns_.column(0);  // columns are consecutive
    const size_t words = words_;
    auto column = [bits, words](uint32_t item) { return bits + item * words; };
    const uint32_t min_support = range_.min_support, max_support = range_.max_support;
    const uint32_t* const item_support = support_;
    size_t d = 0;
    for (;;) {
      if (seat_ && seat_->wanted()) [[unlikely]]
        respond(d);
      level(d + 1);
      Level& node = *levels_[d];
      Level& child = *levels_[d + 1];
      if (node.next >= node.end) {
        if (d == 0) return;
        --d;
        continue;
      }
      const size_t p = node.next++;
      const uint32_t k = node.items[p];
      const uint64_t* ck = column(k);
      uint32_t n_words = 0, support = 0;
      for (uint32_t q = 0; q < node.n_words; ++q) {
        const uint64_t v = node.val[q] & ck[node.idx[q]];
        if (v) {
          child.idx[n_words] = node.idx[q];
          child.val[n_words] = v;
          ++n_words;
          support += static_cast<uint32_t>(std::popcount(v));
        }
      }
      if (support < min_support) continue;
      child.n_words = n_words;

      // Prefix-preserving test: no item below k outside the itemset may
      // hold every transaction of the extension. Items are numbered by
      // increasing support, so only the last ones below k can hold as many
      // transactions as the extension has.
      bool keep = true;
      for (size_t q = p; q-- > 0 && keep;) {
        const uint32_t j = node.items[q];
        if (item_support[j] < support) break;
        keep = !contained(child, column(j));
      }
      if (!keep) continue;

      // Items above k: in the closure (dropped, and part of the itemset),
      // still frequent (kept as extensions) or infrequent (dropped for the
      // whole subtree).
      const size_t n_node_items = node.items.size();
      child.items.assign(node.items.begin(), node.items.begin() + p);
      if (items_) {
        itemset_.resize(node.set_size);
        itemset_.push_back(k);
      }
      for (size_t q = p + 1; q < n_node_items; ++q) {
        const uint32_t j = node.items[q];
        const Relation rel = relate(child, column(j), min_support);
        if (rel == kFrequent)
          child.items.push_back(j);
        else if (rel == kInClosure && items_)
          itemset_.push_back(j);
      }
      child.set_size = itemset_.size();
      if (support <= max_support) write(child, support);
      if (child.items.size() > p) {
        child.next = p;
        child.end = child.items.size();
        ++d;
      }
    }
  }

  SupportRange range_;
  OutputWriter& out_;
  BitmapSeat* seat_;
  const char* slots_;  // null when no indices are written
  bool items_;         // whether the itemsets are written
  std::vector<uint32_t> itemset_;  // items of the nodes on the current path
  uint32_t n_items_;
  const uint32_t* support_;  // of every item, non-decreasing
  uint32_t words_;  // of a column
  const BitColumns& columns_;
  std::vector<std::unique_ptr<Level>> levels_;
};

}  // namespace

void mine_bitmap(Database&& db, SupportRange range, OutputWriter& out,
                 const Parallel& par) {
  const BitmapData data(std::move(db), range);
  if (par.threads <= 1) {
    BitmapMiner miner(data, out, nullptr);
    miner.run(root_task(data));
    return;
  }
  Team<BitmapTask>(par).run(root_task(data), out, [&](BitmapSeat& seat) {
    return std::make_unique<BitmapMiner>(data, seat.out(), &seat);
  });
}

}  // namespace fim
