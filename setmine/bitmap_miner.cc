// Bitmap core: every item has a column of one bit per transaction. A node
// of the search holds its transaction set as the list of its non-zero
// 64-bit words (index and value), so intersecting costs in proportion to
// the words the set still touches, not to the number of transactions.
#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

#include "bit_columns.h"
#include "frequent_miner.h"

namespace setmine {

namespace {

class BitmapMiner : public FrequentMiner {
 public:
  explicit BitmapMiner(fim::Database&& db)
      : n_transactions_(db.n_transactions), n_items_(db.n_items),
        support_(std::move(db.support)), words_(fim::column_words(db.n_transactions)),
        columns_(db) {}

  uint32_t start(uint32_t min_support, NodeSink& sink, Team*) override {
    min_support_ = min_support;
    Level& root = root_;
    if (!root.idx) allocate(root);
    columns_.full_set(root.idx.get(), root.val.get());
    root.n_words = words_;
    // Items are numbered by increasing support: the frequent ones are a
    // suffix of the ids.
    const uint32_t first = static_cast<uint32_t>(
        std::lower_bound(support_.begin(), support_.end(), min_support) -
        support_.begin());
    root.cand.clear();
    root.cand_support.clear();
    for (uint32_t j = first; j < n_items_; ++j) {
      root.cand.push_back(j);
      root.cand_support.push_back(support_[j]);
    }
    root.n_items = 0;
    root.n_perfect = 0;
    const uint32_t none = 0;
    sink.node(&none, 0, &none, 0, n_transactions_);
    // Task: the extension of the root by one candidate and its subtree;
    // the first candidates, whose subtrees hold most of a dense search,
    // in one task for the node and one for each of its children's.
    tasks_.clear();
    if (!builder_) builder_ = std::make_unique<BitmapSearcher>(*this);
    const uint32_t n = static_cast<uint32_t>(root.cand.size());
    size_t splits = 0;
    for (uint32_t p = 0; p < n; ++p) {
      if (n - p - 1 < kSplitCandidates || splits == kMaxSplits) {
        tasks_.push_back({p, kSubtree, nullptr});
        continue;
      }
      if (splits_.size() <= splits) splits_.push_back(std::make_unique<Split>());
      Split& split = *splits_[splits++];
      if (!split.level.idx) allocate(split.level);
      builder_->extend(root, p, split.level, nullptr);
      split.items = builder_->items();
      split.perfect = builder_->perfect();
      tasks_.push_back({p, kNode, &split});
      for (uint32_t q = 0; q < split.level.cand.size(); ++q) tasks_.push_back({p, q, &split});
    }
    return static_cast<uint32_t>(tasks_.size());
  }

  std::unique_ptr<Searcher> searcher() const override {
    return std::make_unique<BitmapSearcher>(*this);
  }

 private:
  // Transaction set and candidates of one node: the items above its last
  // item that extend it to a frequent itemset and are not perfect, in
  // ascending order. before[q] is the number of transactions in the words
  // before word q.
  struct Level {
    std::unique_ptr<uint32_t[]> idx;
    std::unique_ptr<uint64_t[]> val;
    std::unique_ptr<uint32_t[]> before;
    uint32_t n_words = 0;
    uint32_t support = 0;
    std::vector<uint32_t> cand;
    std::vector<uint32_t> cand_support;  // of the extension, or 0 if not counted
    size_t next = 0;         // position in `cand` of the next extension to try
    uint32_t n_items = 0;    // the node's itemset: items_[0 .. n_items)
    uint32_t n_perfect = 0;  // its perfect extensions: perfect_[0 .. n_perfect)
  };

  // A child of the root made once, for the tasks of its children.
  struct Split {
    Level level;
    std::vector<uint32_t> items, perfect;
  };
  // Candidate p of the root: its subtree (q == kSubtree), or, of its node
  // made in `split`, the node alone (kNode) or the subtree of its
  // candidate q.
  struct Task {
    uint32_t p, q;
    const Split* split;
  };
  static constexpr uint32_t kSubtree = UINT32_MAX, kNode = UINT32_MAX - 1;
  // Root candidates with at least this many candidates above them are
  // split, at most kMaxSplits of them.
  static constexpr uint32_t kSplitCandidates = 12;
  static constexpr size_t kMaxSplits = 64;

  void allocate(Level& l) const {
    l.idx.reset(new uint32_t[words_]);
    l.val.reset(new uint64_t[words_]);
    l.before.reset(new uint32_t[size_t{words_} + 1]);
    l.cand.reserve(n_items_);
    l.cand_support.reserve(n_items_);
  }

  const uint64_t* column(uint32_t item) const { return columns_.column(item); }

  enum Relation { kInfrequent, kFrequent, kPerfect };

  // How item column `col` relates to the transaction set `s`: holds all of
  // it, holds at least `min_support` of it, or neither. Stops as soon as
  // the answer is known. kDense: s has every word (idx[q] == q).
  template <bool kDense>
  static Relation relate(const Level& s, const uint64_t* col, uint32_t min_support) {
    const uint32_t n = s.n_words;
    uint32_t q = 0, c = 0;
    for (; q < n; ++q) {
      const uint64_t v = s.val[q];
      const uint64_t common = v & col[kDense ? q : s.idx[q]];
      c += static_cast<uint32_t>(std::popcount(common));
      if (common != v) break;
    }
    if (q == n) return kPerfect;
    for (++q; q < n; ++q) {
      if (c >= min_support) return kFrequent;
      if (c + (s.support - s.before[q]) < min_support) return kInfrequent;
      c += static_cast<uint32_t>(std::popcount(s.val[q] & col[kDense ? q : s.idx[q]]));
    }
    return c >= min_support ? kFrequent : kInfrequent;
  }

  // The support of the itemset of `s` extended by the item of column `col`,
  // or 0 once it is sure to stay below `min_support`.
  template <bool kDense>
  static uint32_t extended_support(const Level& s, const uint64_t* col,
                                   uint32_t min_support) {
    const uint32_t n = s.n_words;
    uint32_t c = 0;
    for (uint32_t q = 0; q < n; ++q) {
      if ((q & 7) == 7 && c + (s.support - s.before[q]) < min_support) return 0;
      c += static_cast<uint32_t>(std::popcount(s.val[q] & col[kDense ? q : s.idx[q]]));
    }
    return c >= min_support ? c : 0;
  }

  // The state of one thread's tasks.
  class BitmapSearcher : public Searcher {
   public:
    explicit BitmapSearcher(const BitmapMiner& m) : m_(m) {}

    void task(uint32_t i, NodeSink& sink) override {
      const Task& t = m_.tasks_[i];
      if (t.q == kSubtree) {
        items_.clear();
        perfect_.clear();
        walk(m_.root_, t.p, sink);
        return;
      }
      items_ = t.split->items;
      perfect_ = t.split->perfect;
      const Level& node = t.split->level;
      if (t.q == kNode)
        sink.node(items_.data(), node.n_items, perfect_.data(), node.n_perfect, node.support);
      else
        walk(node, t.q, sink);
    }

    // The extension of `base` (its itemset and perfect extensions in
    // items_ and perfect_) by its candidate p, and its subtree, depth first
    // with an explicit stack of levels (deep searches cannot exhaust the
    // call stack); levels_[0] stands for `base`.
    void walk(const Level& base, size_t p, NodeSink& sink) {
      level(1);
      if (!extend(base, p, *levels_[1], &sink)) return;
      levels_[1]->next = 0;
      size_t d = 1;
      while (d > 0) {
        level(d + 1);
        Level& node = *levels_[d];
        if (node.next >= node.cand.size()) {
          --d;
          continue;
        }
        Level& child = *levels_[d + 1];
        if (extend(node, node.next++, child, &sink)) {
          child.next = 0;
          ++d;
        }
      }
    }

    // Makes `child`, the extension of `node` by its candidate p (items_
    // and perfect_ become its itemset and perfect extensions), and passes
    // it to `sink` if there is one; whether it has candidates.
    bool extend(const Level& node, size_t p, Level& child, NodeSink* sink) {
      const uint32_t min_support = m_.min_support_;
      const uint32_t words = m_.words_;
      const uint32_t k = node.cand[p];
      const uint64_t* ck = m_.column(k);
      const bool dense = node.n_words == words;
      items_.resize(node.n_items);
      items_.push_back(k);
      perfect_.resize(node.n_perfect);
      if (p + 1 == node.cand.size()) {
        // The last candidate: nothing above it to extend by, only the
        // support to count, if that was not done yet.
        uint32_t support = node.cand_support[p];
        if (support == 0)
          for (uint32_t q = 0; q < node.n_words; ++q)
            support += static_cast<uint32_t>(
                std::popcount(node.val[q] & ck[dense ? q : node.idx[q]]));
        if (sink)
        sink->node(items_.data(), node.n_items + 1, perfect_.data(), node.n_perfect, support);
        return false;
      }
      uint32_t n_words = 0, support = 0;
      if (dense) {
        // A dense set stays dense (zero words kept, no index needed) unless
        // more than an eighth of its words drop out.
        uint32_t zeros = 0;
        for (uint32_t q = 0; q < words; ++q) {
          const uint64_t v = node.val[q] & ck[q];
          child.val[q] = v;
          child.before[q] = support;
          zeros += v == 0;
          support += static_cast<uint32_t>(std::popcount(v));
        }
        n_words = words;
        if (zeros > words / 8) {
          n_words = 0;
          for (uint32_t q = 0; q < words; ++q) {
            const uint64_t v = child.val[q];
            child.idx[n_words] = q;
            child.val[n_words] = v;
            child.before[n_words] = child.before[q];
            n_words += v != 0;
          }
        }
      } else {
        for (uint32_t q = 0; q < node.n_words; ++q) {
          const uint64_t v = node.val[q] & ck[node.idx[q]];
          child.idx[n_words] = node.idx[q];
          child.val[n_words] = v;
          child.before[n_words] = support;
          n_words += v != 0;
          support += static_cast<uint32_t>(std::popcount(v));
        }
      }
      child.n_words = n_words;
      child.support = support;

      // Items above k: perfect (dropped, and part of every itemset below),
      // still frequent (kept as candidates) or infrequent (dropped for the
      // whole subtree).
      child.cand.clear();
      child.cand_support.clear();
      if (n_words == words)
        relate_all<true>(node, p, child, min_support);
      else
        relate_all<false>(node, p, child, min_support);
      child.n_items = static_cast<uint32_t>(items_.size());
      child.n_perfect = static_cast<uint32_t>(perfect_.size());
      if (sink)
        sink->node(items_.data(), child.n_items, perfect_.data(), child.n_perfect, support);
      return !child.cand.empty();
    }

    const std::vector<uint32_t>& items() const { return items_; }
    const std::vector<uint32_t>& perfect() const { return perfect_; }

   private:
    Level& level(size_t d) {
      while (levels_.size() <= d) {
        auto l = std::make_unique<Level>();
        m_.allocate(*l);
        levels_.push_back(std::move(l));
      }
      return *levels_[d];
    }

    // The candidates of `child` among node.cand[p + 1 ..]: frequent ones
    // stay candidates, perfect ones join perfect_. The last one is counted
    // in full: if it stays a candidate, it will be the child's last, whose
    // extension needs nothing but its support.
    template <bool kDense>
    void relate_all(const Level& node, size_t p, Level& child, uint32_t min_support) {
      const size_t n_cand = node.cand.size();
      for (size_t q = p + 1; q + 1 < n_cand; ++q) {
        const uint32_t j = node.cand[q];
        const Relation rel = relate<kDense>(child, m_.column(j), min_support);
        if (rel == kFrequent) {
          child.cand.push_back(j);
          child.cand_support.push_back(0);
        } else if (rel == kPerfect) {
          perfect_.push_back(j);
        }
      }
      const uint32_t j = node.cand[n_cand - 1];
      const uint32_t c = extended_support<kDense>(child, m_.column(j), min_support);
      if (c == child.support) {
        perfect_.push_back(j);
      } else if (c != 0) {
        child.cand.push_back(j);
        child.cand_support.push_back(c);
      }
    }

    const BitmapMiner& m_;
    std::vector<uint32_t> items_;    // itemset of the current node
    std::vector<uint32_t> perfect_;  // perfect extensions of the current node
    std::vector<std::unique_ptr<Level>> levels_;
  };

  uint32_t n_transactions_;
  uint32_t n_items_;
  std::vector<uint32_t> support_;  // of every item, non-decreasing
  uint32_t words_;  // of a column
  fim::BitColumns columns_;
  uint32_t min_support_ = 1;  // of the last start()
  Level root_;                // the root of the last start()
  std::vector<Task> tasks_;   // of the last start()
  std::vector<std::unique_ptr<Split>> splits_;
  std::unique_ptr<BitmapSearcher> builder_;  // makes the splits' nodes
};

}  // namespace

std::unique_ptr<FrequentMiner> make_bitmap_miner(fim::Database&& db) {
  return std::make_unique<BitmapMiner>(std::move(db));
}

}  // namespace setmine
