// Bitmap core: every item has a column of one bit per transaction. A node
// of the search holds its transaction set as the list of its non-zero
// 64-bit words (index and value), so intersecting and testing inclusion
// cost in proportion to the words the set still touches, not to the number
// of transactions.
#include <bit>
#include <memory>
#include <vector>

#include "bit_columns.h"
#include "closed_miner.h"

namespace fim {

namespace {

class BitmapMiner {
 public:
  BitmapMiner(Database&& db, SupportRange range, OutputWriter& out)
      : range_(range), out_(out),
        slots_(out.writes_tids() ? out.tid_text().slots() : nullptr),
        items_(out.writes_items()),
        n_items_(db.n_items), support_(std::move(db.support)),
        words_(column_words(db.n_transactions)), columns_(db) {
    // The root node: every transaction, every item a candidate.
    Level& root = level(0);
    columns_.full_set(root.idx.get(), root.val.get());
    root.n_words = words_;
    for (uint32_t j = 0; j < n_items_; ++j) root.items.push_back(j);
  }

  void run() { search(); }

 private:
  // Transaction set and item list of one node. `items` holds every item
  // outside the node's itemset that can still matter below it, ascending:
  // the ones below the node's core item only for the closure test, the
  // ones above it also as extensions.
  struct Level {
    std::unique_ptr<uint32_t[]> idx;
    std::unique_ptr<uint64_t[]> val;
    uint32_t n_words = 0;
    std::vector<uint32_t> items;
    size_t next = 0;  // position in `items` of the next extension to try
    size_t set_size = 0;  // the node's itemset: itemset_[0 .. set_size)
  };

  Level& level(size_t d) {
    while (levels_.size() <= d) {
      auto l = std::make_unique<Level>();
      l->idx.reset(new uint32_t[words_]);
      l->val.reset(new uint64_t[words_]);
      l->items.reserve(n_items_);
      levels_.push_back(std::move(l));
    }
    return *levels_[d];
  }

  const uint64_t* column(uint32_t item) const { return columns_.column(item); }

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
    levels_[0]->next = 0;
    size_t d = 0;
    for (;;) {
      level(d + 1);
      Level& node = *levels_[d];
      Level& child = *levels_[d + 1];
      if (node.next >= node.items.size()) {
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
      if (support < range_.min_support) continue;
      child.n_words = n_words;

      // Prefix-preserving test: no item below k outside the itemset may
      // hold every transaction of the extension. Items are numbered by
      // increasing support, so only the last ones below k can hold as many
      // transactions as the extension has.
      bool keep = true;
      for (size_t q = p; q-- > 0 && keep;) {
        const uint32_t j = node.items[q];
        if (support_[j] < support) break;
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
        const Relation rel = relate(child, column(j), range_.min_support);
        if (rel == kFrequent)
          child.items.push_back(j);
        else if (rel == kInClosure && items_)
          itemset_.push_back(j);
      }
      child.set_size = itemset_.size();
      if (support <= range_.max_support) write(child, support);
      if (child.items.size() > p) {
        child.next = p;
        ++d;
      }
    }
  }

  SupportRange range_;
  OutputWriter& out_;
  const char* slots_;  // null when no indices are written
  bool items_;         // whether the itemsets are written
  std::vector<uint32_t> itemset_;  // items of the nodes on the current path
  uint32_t n_items_;
  std::vector<uint32_t> support_;  // of every item, non-decreasing
  uint32_t words_;  // of a column
  BitColumns columns_;
  std::vector<std::unique_ptr<Level>> levels_;
};

}  // namespace

void mine_bitmap(Database&& db, SupportRange range, OutputWriter& out) {
  BitmapMiner miner(std::move(db), range, out);
  miner.run();
}

}  // namespace fim
