// List core: occurrence delivery over conditional databases.
//
// The conditional database of a node holds the transactions of its itemset
// that can still reach an extension, each with its candidate items (the
// items above the node's last item that extend it to a frequent itemset and
// are not perfect), ascending, and a weight: the number of input
// transactions it stands for. Transactions with equal items are always
// chosen together below the node, so they are merged into one and their
// weights add up; transactions left without items are dropped.
//
// Delivery lists, for every candidate, where it occurs (the transaction and
// the position after it); the extension by candidate k counts the items
// after k in those transactions, which gives the support of every item
// with the extension at once.
#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "frequent_miner.h"
#include "item_hash.h"

namespace setmine {

namespace {

constexpr uint32_t kNone = UINT32_MAX;

struct CondDb {
  // Transaction t: items[begin[t] .. begin[t] + len[t]), with its weight.
  std::vector<uint32_t> items;
  std::vector<uint64_t> begin;
  std::vector<uint32_t> len, weight;

  // Candidates with their supports, and where they occur, filled by
  // delivery: candidate c occurs at occurrences[first .. last).
  struct Candidate {
    uint32_t item, support;
    uint64_t first, last;
  };
  struct Occurrence {
    uint32_t t;     // transaction
    uint32_t tail;  // position in it after the candidate
  };
  std::vector<Candidate> cand;
  std::vector<Occurrence> occurrences;
  size_t next = 0;         // the next candidate to try
  uint32_t n_items = 0;    // the node's itemset: items_[0 .. n_items)
  uint32_t n_perfect = 0;  // its perfect extensions: perfect_[0 .. n_perfect)

  uint32_t size() const { return static_cast<uint32_t>(begin.size()); }

  void clear() {
    items.clear();
    begin.clear();
    len.clear();
    weight.clear();
    cand.clear();
  }
};

using fim::hash_items;

class ListMiner : public FrequentMiner {
 public:
  explicit ListMiner(fim::Database&& db)
      : n_transactions_(db.n_transactions), n_items_(db.n_items),
        support_(std::move(db.support)), items_in_(std::move(db.items)),
        offsets_in_(std::move(db.offsets)) {}

  uint32_t start(uint32_t min_support, NodeSink& sink, Team* team) override {
    min_support_ = min_support;
    const uint32_t none = 0;
    sink.node(&none, 0, &none, 0, n_transactions_);
    if (!builder_) builder_ = std::make_unique<ListSearcher>(*this);
    builder_->build_root(root_);
    builder_->deliver(root_, team);
    // Task i: the extension by the root's candidate i and its subtree.
    return static_cast<uint32_t>(root_.cand.size());
  }

  std::unique_ptr<Searcher> searcher() const override {
    return std::make_unique<ListSearcher>(*this);
  }

 private:
  // The state of one thread's tasks (and of the building of the root).
  class ListSearcher : public Searcher {
   public:
    explicit ListSearcher(const ListMiner& m)
        : m_(m), weight_(m.n_items_, 0), touched_(size_t{m.n_items_} + 1),
          slot_(m.n_items_, kNone) {}

    CondDb& level(size_t d) {
      while (levels_.size() <= d) levels_.push_back(std::make_unique<CondDb>());
      return *levels_[d];
    }

    // The root database: the input transactions restricted to the frequent
    // items, equal ones merged.
    void build_root(CondDb& root) {
      root.clear();
      const uint32_t n = m_.n_transactions_, min_support = m_.min_support_;
      const std::vector<uint32_t>& support = m_.support_;
      uint64_t occurrences = 0;
      for (uint32_t j = 0; j < m_.n_items_; ++j)
        if (support[j] >= min_support) {
          occurrences += support[j];
          root.cand.push_back({j, support[j], 0, 0});
        }
      start_merge(&root, occurrences, n);
      for (uint32_t t = 0; t < n; ++t) {
        const uint32_t* p = m_.items_in_.data() + m_.offsets_in_[t];
        const uint32_t* const e = m_.items_in_.data() + m_.offsets_in_[t + 1];
        uint32_t* const out = merge_out_;
        uint64_t size = merge_size_;
        for (; p != e; ++p) {
          out[size] = *p;
          size += support[*p] >= min_support;
        }
        add_merged(size, 1);
      }
      finish_merge();
    }

    // Merging builder of a conditional database `db`: start_merge, then for
    // every transaction its items written at merge_out_ from merge_size_ on
    // and add_merged(end, weight), then finish_merge.
    void start_merge(CondDb* db, uint64_t max_items, uint32_t max_transactions) {
      merge_db_ = db;
      // The most the database can take: no array moves while it is filled.
      db->items.resize(max_items);
      db->begin.reserve(max_transactions);
      db->len.reserve(max_transactions);
      db->weight.reserve(max_transactions);
      size_t table_size = 16;
      while (table_size < 2 * size_t{max_transactions}) table_size *= 2;
      table_.assign(table_size, kNone);
      merge_out_ = db->items.data();
      merge_size_ = 0;
    }

    void add_merged(uint64_t end, uint32_t weight) {
      CondDb& db = *merge_db_;
      const uint64_t b = merge_size_;
      if (end == b) return;
      const uint32_t* const out = merge_out_;
      const size_t mask = table_.size() - 1;
      size_t h = hash_items(out + b, out + end) & mask;
      for (;; h = (h + 1) & mask) {
        const uint32_t r = table_[h];
        if (r == kNone) break;
        const uint32_t* rb = out + db.begin[r];
        if (std::equal(out + b, out + end, rb, rb + db.len[r])) {
          db.weight[r] += weight;
          return;
        }
      }
      table_[h] = db.size();
      db.begin.push_back(b);
      db.len.push_back(static_cast<uint32_t>(end - b));
      db.weight.push_back(weight);
      merge_size_ = end;
    }

    void finish_merge() { merge_db_->items.resize(merge_size_); }

    // Fills node.occurrences: for every candidate, the transactions of the
    // node that hold it and the position after it. With a team, ranges of
    // the transactions are counted and filled on its threads, when the
    // counts of every range take no more than a sixteenth of the
    // occurrences.
    void deliver(CondDb& node, Team* team = nullptr) {
      const uint32_t n = node.size();
      const size_t n_cand = node.cand.size();
      for (size_t c = 0; c < n_cand; ++c) slot_[node.cand[c].item] = static_cast<uint32_t>(c);
      const uint64_t occurrences = node.items.size();
      const size_t ranges =
          team ? std::min<uint64_t>({team->size(), occurrences / (16 * std::max<size_t>(n_cand, 1)),
                                     n / 1024 + 1})
               : 1;
      if (ranges > 1) {
        deliver_in_ranges(node, ranges, *team);
      } else {
        for (auto& c : node.cand) c.first = c.last = 0;
        for (uint32_t t = 0; t < n; ++t)
          for (uint64_t i = node.begin[t], e = i + node.len[t]; i < e; ++i)
            ++node.cand[slot_[node.items[i]]].last;
        uint64_t total = 0;
        for (auto& c : node.cand) {
          c.first = total;
          total += c.last;
          c.last = c.first;
        }
        node.occurrences.resize(total);
        for (uint32_t t = 0; t < n; ++t) {
          const uint64_t b = node.begin[t];
          for (uint32_t i = 0; i < node.len[t]; ++i) {
            auto& c = node.cand[slot_[node.items[b + i]]];
            node.occurrences[c.last++] = {t, i + 1};
          }
        }
      }
      for (const auto& c : node.cand) slot_[c.item] = kNone;
      node.next = 0;
    }

    // deliver() on the team: range g of the transactions counts its
    // occurrences of every candidate, then writes them after those of the
    // ranges before it.
    void deliver_in_ranges(CondDb& node, size_t ranges, Team& team) {
      const uint32_t n = node.size();
      const size_t n_cand = node.cand.size();
      std::vector<uint64_t> at(ranges * n_cand, 0);  // range g, candidate c: g * n_cand + c
      auto range = [&](size_t g) {
        return std::pair<uint32_t, uint32_t>(static_cast<uint32_t>(uint64_t{n} * g / ranges),
                                             static_cast<uint32_t>(uint64_t{n} * (g + 1) / ranges));
      };
      team.run(ranges, [&](size_t g, unsigned) {
        uint64_t* count = at.data() + g * n_cand;
        const auto [b, e] = range(g);
        for (uint32_t t = b; t < e; ++t)
          for (uint64_t i = node.begin[t], end = i + node.len[t]; i < end; ++i)
            ++count[slot_[node.items[i]]];
      });
      uint64_t total = 0;
      for (size_t c = 0; c < n_cand; ++c) {
        node.cand[c].first = total;
        for (size_t g = 0; g < ranges; ++g) {
          const uint64_t k = at[g * n_cand + c];
          at[g * n_cand + c] = total;
          total += k;
        }
        node.cand[c].last = total;
      }
      node.occurrences.resize(total);
      team.run(ranges, [&](size_t g, unsigned) {
        uint64_t* next = at.data() + g * n_cand;
        const auto [b, e] = range(g);
        for (uint32_t t = b; t < e; ++t) {
          const uint64_t first = node.begin[t];
          for (uint32_t i = 0; i < node.len[t]; ++i)
            node.occurrences[next[slot_[node.items[first + i]]]++] = {t, i + 1};
        }
      });
    }

    // The extension of the root by its candidate `task` and its subtree,
    // depth first with an explicit stack of levels (deep searches cannot
    // exhaust the call stack); levels_[0] stands for the miner's root.
    void task(uint32_t task, NodeSink& sink) override {
      const uint32_t min_support = m_.min_support_;
      size_t d = 0;
      bool root_done = false;
      for (;;) {
        level(d + 1);
        CondDb& child = *levels_[d + 1];
        if (d > 0 && levels_[d]->next >= levels_[d]->cand.size()) {
          --d;
          continue;
        }
        if (d == 0 && root_done) return;
        const CondDb& node = d == 0 ? m_.root_ : *levels_[d];
        const CondDb::Candidate cand = node.cand[d == 0 ? task : levels_[d]->next++];
        root_done = true;
        const CondDb::Occurrence* occ = node.occurrences.data() + cand.first;
        const uint32_t n_occ = static_cast<uint32_t>(cand.last - cand.first);

        // Weight of every item after k in the extension's transactions.
        uint32_t* const weight = weight_.data();
        uint32_t* const touched = touched_.data();
        uint32_t n_touched = 0;
        uint64_t tail_items = 0;
        for (uint32_t q = 0; q < n_occ; ++q) {
          const uint32_t t = occ[q].t;
          const uint32_t w = node.weight[t];
          const uint32_t* p = node.items.data() + node.begin[t] + occ[q].tail;
          const uint32_t* const e = node.items.data() + node.begin[t] + node.len[t];
          tail_items += static_cast<uint64_t>(e - p);
          for (; p != e; ++p) {
            const uint32_t j = *p;
            touched[n_touched] = j;
            n_touched += weight[j] == 0;
            weight[j] += w;
          }
        }
        items_.resize(node.n_items);
        items_.push_back(cand.item);
        perfect_.resize(node.n_perfect);
        child.clear();
        // Candidates in the order in which they first occur. Merging keeps
        // the first of the transactions it merges in its place and drops
        // only items below the minimum support, so that order, and with it
        // the order of the search, is the same for every minimum support.
        for (uint32_t i = 0; i < n_touched; ++i) {
          const uint32_t j = touched[i];
          if (weight[j] == cand.support)
            perfect_.push_back(j);
          else if (weight[j] >= min_support)
            child.cand.push_back({j, weight[j], 0, 0});
        }
        child.n_items = static_cast<uint32_t>(items_.size());
        child.n_perfect = static_cast<uint32_t>(perfect_.size());
        sink.node(items_.data(), child.n_items, perfect_.data(), child.n_perfect,
                  cand.support);
        if (!child.cand.empty()) build_child(node, occ, n_occ, tail_items, cand.support, child);
        for (uint32_t i = 0; i < n_touched; ++i) weight[touched[i]] = 0;
        if (!child.cand.empty()) {
          deliver(child);
          ++d;
        }
      }
    }

    // The conditional database of the extension whose transactions are
    // occ[0 .. n_occ) of `node`: their items after the candidate that are
    // candidates of the child (weight_ holds their supports).
    void build_child(const CondDb& node, const CondDb::Occurrence* occ, uint32_t n_occ,
                     uint64_t tail_items, uint32_t support, CondDb& child) {
      const uint32_t* const weight = weight_.data();
      const uint32_t min_support = m_.min_support_;
      start_merge(&child, tail_items, n_occ);
      for (uint32_t q = 0; q < n_occ; ++q) {
        const uint32_t t = occ[q].t;
        const uint32_t* p = node.items.data() + node.begin[t] + occ[q].tail;
        const uint32_t* const e = node.items.data() + node.begin[t] + node.len[t];
        uint32_t* const out = merge_out_;
        uint64_t size = merge_size_;
        for (; p != e; ++p) {
          const uint32_t w = weight[*p];
          out[size] = *p;
          size += w >= min_support && w != support;
        }
        add_merged(size, node.weight[t]);
      }
      finish_merge();
    }


    const ListMiner& m_;
    std::vector<uint32_t> items_;    // itemset of the current node
    std::vector<uint32_t> perfect_;  // perfect extensions of the current node
    // Per-item scratch, all zero / kNone between uses: weight of every item
    // in the extension being counted, the items counted so far (one spare
    // entry for the branch-free append), candidate slots during delivery.
    std::vector<uint32_t> weight_;
    std::vector<uint32_t> touched_;
    std::vector<uint32_t> slot_;
    // State of the merging builder.
    CondDb* merge_db_ = nullptr;
    uint32_t* merge_out_ = nullptr;
    uint64_t merge_size_ = 0;
    std::vector<uint32_t> table_;
    std::vector<std::unique_ptr<CondDb>> levels_;
  };

  uint32_t n_transactions_;
  uint32_t n_items_;
  uint32_t min_support_ = 1;  // of the last start()
  std::vector<uint32_t> support_;  // of every item, non-decreasing
  // The prepared transactions, the source of every root database.
  std::vector<uint32_t> items_in_;
  std::vector<uint64_t> offsets_in_;
  CondDb root_;  // the root of the last start()
  std::unique_ptr<ListSearcher> builder_;  // builds the root
};

}  // namespace

std::unique_ptr<FrequentMiner> make_list_miner(fim::Database&& db) {
  return std::make_unique<ListMiner>(std::move(db));
}

}  // namespace setmine
