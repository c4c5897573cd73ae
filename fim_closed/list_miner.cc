// List core: occurrence delivery over conditional databases.
//
// The conditional database of a node (closed itemset P with core item c)
// holds the transactions of P that can still reach an extension, each with
//   * its items outside P that are frequent in the node, ascending; the ones
//     below c ("low" part) serve only the closure test, the ones above c
//     ("high" part) are the extension candidates;
//   * a weight, the number of input transactions it stands for;
//   * its roots: groups of identical input transactions whose indices the
//     output lines list.
// Transactions whose high parts agree are always chosen together below the
// node, so they are merged into one: the weights add up, the roots are
// concatenated and the low part becomes the intersection of the low parts
// (an item is in the closure of a set only if every member holds it).
// Transactions with an empty high part can reach no extension and are left
// out.
#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "closed_miner.h"
#include "item_hash.h"
#include "parallel_search.h"

namespace fim {

namespace {

constexpr uint32_t kNone = UINT32_MAX;

struct CondDb {
  // Transaction t: items[begin[t] .. begin[t] + len[t]), the first
  // low_len[t] of them below the core item.
  std::vector<uint32_t> items;
  std::vector<uint64_t> begin;
  std::vector<uint32_t> len, low_len, weight;
  // Roots of transaction t: roots[root_off[t] .. root_off[t + 1]).
  std::vector<uint32_t> roots;
  std::vector<uint32_t> root_off;

  // Occurrence lists of the extension candidates, filled by delivery.
  struct Candidate {
    uint32_t item, support;
    uint64_t first, last;  // range in `occurrences`
  };
  std::vector<Candidate> candidates;
  std::vector<uint32_t> occurrences;
  size_t set_size = 0;  // the node's itemset: itemset_[0 .. set_size)

  uint64_t stop(uint32_t t) const { return begin[t] + len[t]; }
  uint32_t size() const { return static_cast<uint32_t>(begin.size()); }

  void clear() {
    items.clear();
    begin.clear();
    len.clear();
    low_len.clear();
    weight.clear();
    roots.clear();
    root_off.assign(1, 0);
  }

  void add(uint64_t b, uint64_t e, uint32_t low, uint32_t w) {
    begin.push_back(b);
    len.push_back(static_cast<uint32_t>(e - b));
    low_len.push_back(low);
    weight.push_back(w);
  }
};

// What every thread of a search reads: the root database and the input
// transactions of its roots.
struct ListData {
  SupportRange range;
  uint32_t n_items;
  std::shared_ptr<CondDb> root;
  // Input transaction indices of every root.
  std::vector<uint32_t> root_tids;
  std::vector<uint32_t> root_tid_off;
};

// Groups identical input transactions; each group is one root and one
// transaction of the root database.
void build_root(Database&& db, ListData& data) {
  data.root = std::make_shared<CondDb>();
  CondDb& root = *data.root;
  root.clear();
  const uint32_t n = db.n_transactions;
  std::vector<uint32_t> group_of(n, kNone);
  std::vector<uint32_t> first_of_group;
  size_t table_size = 16;
  while (table_size < 2 * size_t{n}) table_size *= 2;
  std::vector<uint32_t> table(table_size, kNone);
  for (uint32_t t = 0; t < n; ++t) {
    const uint32_t* b = db.items.data() + db.offsets[t];
    const uint32_t* e = db.items.data() + db.offsets[t + 1];
    if (b == e) continue;
    size_t h = hash_items(b, e) & (table_size - 1);
    for (;; h = (h + 1) & (table_size - 1)) {
      const uint32_t g = table[h];
      if (g == kNone) {
        table[h] = static_cast<uint32_t>(first_of_group.size());
        group_of[t] = table[h];
        first_of_group.push_back(t);
        break;
      }
      const uint32_t f = first_of_group[g];
      if (std::equal(b, e, db.items.data() + db.offsets[f],
                     db.items.data() + db.offsets[f + 1])) {
        group_of[t] = g;
        break;
      }
    }
  }
  std::vector<uint32_t>().swap(table);
  const uint32_t n_groups = static_cast<uint32_t>(first_of_group.size());

  // Input transaction indices of every root, ascending.
  data.root_tid_off.assign(n_groups + 1, 0);
  for (uint32_t t = 0; t < n; ++t)
    if (group_of[t] != kNone) ++data.root_tid_off[group_of[t] + 1];
  for (uint32_t g = 0; g < n_groups; ++g)
    data.root_tid_off[g + 1] += data.root_tid_off[g];
  data.root_tids.resize(data.root_tid_off[n_groups]);
  {
    std::vector<uint32_t> fill(data.root_tid_off.begin(), data.root_tid_off.end() - 1);
    for (uint32_t t = 0; t < n; ++t)
      if (group_of[t] != kNone) data.root_tids[fill[group_of[t]]++] = t;
  }

  // The root database keeps the prepared item array; each group points
  // at the items of its first transaction.
  root.items = std::move(db.items);
  for (uint32_t g = 0; g < n_groups; ++g) {
    const uint32_t f = first_of_group[g];
    root.add(db.offsets[f], db.offsets[f + 1], 0,
             data.root_tid_off[g + 1] - data.root_tid_off[g]);
    root.roots.push_back(g);
    root.root_off.push_back(static_cast<uint32_t>(root.roots.size()));
  }
}


// A part of the search: a node (shared with the thread that gave it, which
// changes it no more), its candidates next .. end - 1 to try, its itemset.
struct ListTask {
  std::shared_ptr<CondDb> node;
  std::vector<uint32_t> itemset;  // when the items are written
  size_t next = 0, end = 0;
  bool fresh = false;  // the root, whose candidates are still to deliver
  SegmentQueue::Segment* segment = nullptr;
};

using ListSeat = Team<ListTask>::Seat;

class ListMiner {
 public:
  // `seat`: the thread's place in a parallel search, or null.
  ListMiner(const ListData& data, OutputWriter& out, ListSeat* seat)
      : range_(data.range), out_(out), seat_(seat), items_(out.writes_items()),
        tids_(out.writes_tids()), n_items_(data.n_items),
        count_(n_items_), touched_(new uint32_t[n_items_ + 1]), slot_(n_items_, kNone),
        root_tids_(data.root_tids), root_tid_off_(data.root_tid_off) {}

  void run(ListTask&& t) {
    level(0);
    levels_[0] = std::move(t.node);
    cursor_[0] = {t.next, t.end, true};
    if (t.fresh) {
      deliver(*levels_[0]);
      cursor_[0].end = levels_[0]->candidates.size();
    }
    itemset_ = std::move(t.itemset);
    search();
  }

 private:
  // Where a level's node is in its candidates; `shared` once it was given
  // to another thread, which may still read it.
  struct Cursor {
    size_t next = 0, end = 0;
    bool shared = false;
  };

  // Gives the last half of the candidates left at the shallowest level
  // that has any to a waiting thread (d: the current level). Out of line,
  // so that the search loop keeps the code it has on one thread.
  [[gnu::noinline, gnu::cold]] void respond(size_t d) {
    seat_->check_stop();
    for (size_t s = 0; s <= d; ++s) {
      Cursor& c = cursor_[s];
      // The current level keeps the candidate it tries next, so that every
      // task makes progress before it gives the rest away.
      if (c.next + (s == d) >= c.end) continue;
      if (!seat_->claim()) return;
      ListTask t;
      t.node = levels_[s];
      if (items_) t.itemset.assign(itemset_.begin(), itemset_.begin() + t.node->set_size);
      t.next = c.next + (c.end - c.next) / 2;
      t.end = c.end;
      c.end = t.next;
      c.shared = true;
      seat_->give(std::move(t));
      return;
    }
    seat_->dry();
  }

  // The node of level d, to be filled: a fresh one if the last was given
  // away.
  CondDb& level(size_t d) {
    while (levels_.size() <= d) {
      levels_.push_back(std::make_shared<CondDb>());
      cursor_.emplace_back();
    }
    if (cursor_[d].shared) {
      levels_[d] = std::make_shared<CondDb>();
      cursor_[d].shared = false;
    }
    return *levels_[d];
  }

  // Fills node.candidates and node.occurrences: for every item of the high
  // parts held with at least the minimum support, the transactions of the
  // node that hold it.
  void deliver(CondDb& node) {
    const uint32_t n = node.size();
    n_touched_ = 0;
    for (uint32_t t = 0; t < n; ++t)
      count_items(node, t, node.begin[t] + node.low_len[t]);
    std::sort(touched_.get(), touched_.get() + n_touched_);
    node.candidates.clear();
    uint64_t total = 0;
    for (uint32_t j : touched()) {
      if (count_[j].w >= range_.min_support) {
        slot_[j] = static_cast<uint32_t>(node.candidates.size());
        node.candidates.push_back({j, count_[j].w, total, total});
        total += count_[j].n;
      }
      count_[j].n = 0;
      count_[j].w = 0;
    }
    node.occurrences.resize(total);
    for (uint32_t t = 0; t < n; ++t)
      for (uint64_t i = node.begin[t] + node.low_len[t]; i < node.stop(t); ++i) {
        const uint32_t s = slot_[node.items[i]];
        if (s != kNone) node.occurrences[node.candidates[s].last++] = t;
      }
    for (const auto& c : node.candidates) slot_[c.item] = kNone;
  }

  // Adds the items of transaction t of `node` from position `from` on to
  // the counts (how many transactions, what weight), and every item seen
  // for the first time to touched().
  void count_items(const CondDb& node, uint32_t t, uint64_t from) {
    Count* __restrict count = count_.data();
    uint32_t* __restrict touched = touched_.get();
    uint32_t nt = n_touched_;
    const uint32_t w = node.weight[t];
    const uint32_t* p = node.items.data() + from;
    const uint32_t* const e = node.items.data() + node.stop(t);
    for (; p != e; ++p) {
      const uint32_t j = *p;
      Count& c = count[j];
      touched[nt] = j;
      nt += c.n == 0;
      ++c.n;
      c.w += w;
    }
    n_touched_ = nt;
  }

  std::span<const uint32_t> touched() const {
    return {touched_.get(), n_touched_};
  }

  void write(const CondDb& node, const uint32_t* occ, uint32_t n_occ,
             size_t set_size, uint32_t support) {
    if (items_) out_.put_itemset(itemset_.data(), set_size, support);
    if (!tids_) return;
    const char* slots = out_.tid_text().slots();
    for (uint32_t q = 0; q < n_occ; ++q) {
      const uint32_t t = occ[q];
      for (uint32_t r = node.root_off[t]; r < node.root_off[t + 1]; ++r) {
        const uint32_t root = node.roots[r];
        const uint32_t* tid = root_tids_.data() + root_tid_off_[root];
        const uint32_t* end = root_tids_.data() + root_tid_off_[root + 1];
        while (tid != end) {
          const uint32_t batch = static_cast<uint32_t>(
              std::min<ptrdiff_t>(end - tid, OutputWriter::kMaxBatch));
          char* p = out_.cursor(batch);
          for (const uint32_t* stop = tid + batch; tid != stop; ++tid)
            p = TidText::copy_to(p, slots, *tid);
          out_.commit(p);
        }
      }
    }
    out_.end_line();
  }

  // Depth-first search with an explicit stack of levels (deep searches
  // cannot exhaust the call stack): every node tries its candidates in
  // turn and descends into each extension that passes the
  // prefix-preserving test and can still be extended.
  void search() {
    size_t d = 0;
    for (;;) {
      if (seat_ && seat_->wanted()) [[unlikely]]
        respond(d);
      level(d + 1);
      CondDb& node = *levels_[d];
      CondDb& child = *levels_[d + 1];
      Cursor& at = cursor_[d];
      if (at.next >= at.end) {
        if (d == 0) return;
        --d;
        continue;
      }
      const CondDb::Candidate cand = node.candidates[at.next++];
      const uint32_t* occ = node.occurrences.data() + cand.first;
      const uint32_t n_occ = static_cast<uint32_t>(cand.last - cand.first);
      const uint32_t k = cand.item;

      // Counts over the whole extension: in how many of its transactions
      // each item lies, and with what weight.
      n_touched_ = 0;
      for (uint32_t q = 0; q < n_occ; ++q)
        count_items(node, occ[q], node.begin[occ[q]]);
      // Prefix-preserving test; also whether any extension remains.
      bool keep = true, extendable = false;
      for (uint32_t j : touched()) {
        if (count_[j].n == n_occ) {
          if (j < k) keep = false;
        } else if (j > k && count_[j].w >= range_.min_support) {
          extendable = true;
        }
      }
      if (keep) {
        // The items held by every transaction of the extension (k among
        // them) join the itemset.
        if (items_) {
          itemset_.resize(node.set_size);
          for (uint32_t j : touched())
            if (count_[j].n == n_occ) itemset_.push_back(j);
          child.set_size = itemset_.size();
        }
        if (cand.support <= range_.max_support)
          write(node, occ, n_occ, itemset_.size(), cand.support);
        if (extendable) build_child(node, occ, n_occ, k, child);
      }
      for (uint32_t j : touched()) {
        count_[j].n = 0;
        count_[j].w = 0;
      }
      if (keep && extendable && child.size() > 0) {
        deliver(child);
        cursor_[d + 1] = {0, child.candidates.size(), false};
        ++d;
      }
    }
  }

  // Builds the conditional database of the extension of `node` by `k`
  // (transactions occ[0 .. n_occ)) into `child`, using the counts in
  // count_.
  void build_child(const CondDb& node, const uint32_t* occ, uint32_t n_occ,
                   uint32_t k, CondDb& child) {
    child.clear();
    // Reserve the most the child can take, so that no array moves while it
    // is filled.
    uint64_t max_items = 0, max_roots = 0;
    for (uint32_t q = 0; q < n_occ; ++q) {
      max_items += node.len[occ[q]];
      max_roots += node.root_off[occ[q] + 1] - node.root_off[occ[q]];
    }
    // The items are written through a raw pointer up to `size`; the array
    // is grown transaction by transaction inside the reserved room (so it
    // never moves, and no page is touched before it is needed) and cut to
    // `size` at the end.
    child.items.reserve(max_items);
    uint32_t* const out = child.items.data();
    uint64_t size = 0;
    const Count* const count = count_.data();
    const uint32_t min_support = range_.min_support;
    child.roots.reserve(max_roots);
    for (auto* v : {&child.len, &child.low_len, &child.weight}) v->reserve(n_occ);
    child.begin.reserve(n_occ);
    child.root_off.reserve(n_occ + 1);
    // Kept items of every transaction; merge on equal high parts.
    member_next_.clear();
    member_src_.clear();
    size_t table_size = 16;
    while (table_size < 2 * size_t{n_occ}) table_size *= 2;
    table_.assign(table_size, kNone);
    rep_.clear();
    for (uint32_t q = 0; q < n_occ; ++q) {
      const uint32_t t = occ[q];
      const uint64_t b = size;
      uint32_t low = 0;
      const uint32_t* p = node.items.data() + node.begin[t];
      const uint32_t* const pe = p + node.len[t];
      child.items.resize(b + node.len[t]);
      for (; p != pe; ++p) {
        const uint32_t j = *p;
        const Count c = count[j];
        out[size] = j;
        const bool keep_j = c.n != n_occ && c.w >= min_support;
        size += keep_j;
        low += keep_j && j < k;
      }
      const uint64_t e = size;
      if (e - b == low) {  // nothing above k: no extension can use it
        size = b;
        continue;
      }
      const uint32_t* hb = out + b + low;
      const uint32_t* he = out + e;
      size_t h = hash_items(hb, he) & (table_size - 1);
      uint32_t found = kNone;
      for (;; h = (h + 1) & (table_size - 1)) {
        const uint32_t r = table_[h];
        if (r == kNone) break;
        const uint32_t* rb = out + child.begin[r] + child.low_len[r];
        const uint32_t* re = out + child.stop(r);
        if (std::equal(hb, he, rb, re)) {
          found = r;
          break;
        }
      }
      if (found == kNone) {
        const uint32_t r = child.size();
        table_[h] = r;
        child.add(b, e, low, node.weight[t]);
        rep_.push_back(static_cast<uint32_t>(member_src_.size()));
        member_src_.push_back(t);
        member_next_.push_back(kNone);
        last_member_.resize(child.size());
        last_member_[r] = rep_[r];
        continue;
      }
      // Merge into `found`: intersect the low parts in place.
      const uint32_t r = found;
      const uint32_t* lb = out + b;
      const uint32_t* le = lb + low;
      uint32_t* rl = out + child.begin[r];
      const uint32_t r_low = child.low_len[r];
      uint32_t kept = 0;
      for (uint32_t x = 0; x < r_low; ++x) {
        const uint32_t j = rl[x];
        while (lb != le && *lb < j) ++lb;
        if (lb != le && *lb == j) rl[kept++] = j;
      }
      if (kept != r_low) {
        const uint64_t high_len = child.stop(r) - child.begin[r] - r_low;
        std::copy(rl + r_low, rl + r_low + high_len, rl + kept);
        child.len[r] -= r_low - kept;
        child.low_len[r] = kept;
      }
      child.weight[r] += node.weight[t];
      size = b;
      const uint32_t m = static_cast<uint32_t>(member_src_.size());
      member_src_.push_back(t);
      member_next_.push_back(kNone);
      member_next_[last_member_[r]] = m;
      last_member_[r] = m;
    }
    child.items.resize(size);
    // Roots of every merged transaction: those of all its members.
    const uint32_t n = child.size();
    for (uint32_t r = 0; r < n; ++r) {
      for (uint32_t m = rep_[r]; m != kNone; m = member_next_[m]) {
        const uint32_t t = member_src_[m];
        child.roots.insert(child.roots.end(),
                           node.roots.begin() + node.root_off[t],
                           node.roots.begin() + node.root_off[t + 1]);
      }
      child.root_off.push_back(static_cast<uint32_t>(child.roots.size()));
    }
  }

  SupportRange range_;
  OutputWriter& out_;
  ListSeat* seat_;
  bool items_, tids_;  // what the lines hold
  std::vector<uint32_t> itemset_;  // items of the nodes on the current path
  uint32_t n_items_;
  // Per-item scratch counters, all zero / kNone between uses; the items
  // counted since the last reset are touched_[0 .. n_touched_).
  struct Count {
    uint32_t n = 0;  // transactions of the conditional database
    uint32_t w = 0;  // their weight: input transactions
  };
  std::vector<Count> count_;
  // One spare entry for the branch-free append; not zero-filled, so its
  // pages cost memory only once they are used.
  std::unique_ptr<uint32_t[]> touched_;
  uint32_t n_touched_ = 0;
  std::vector<uint32_t> slot_;
  // Scratch of build_child.
  std::vector<uint32_t> table_, rep_, member_src_, member_next_, last_member_;
  // Input transaction indices of every root (ListData's).
  const std::vector<uint32_t>& root_tids_;
  const std::vector<uint32_t>& root_tid_off_;
  std::vector<std::shared_ptr<CondDb>> levels_;
  std::vector<Cursor> cursor_;  // of every level
};

}  // namespace

void mine_lists(Database&& db, SupportRange range, OutputWriter& out,
                const Parallel& par) {
  ListData data{range, db.n_items, nullptr, {}, {}};
  build_root(std::move(db), data);
  ListTask root;
  root.node = std::move(data.root);
  root.fresh = true;
  if (par.threads <= 1) {
    ListMiner miner(data, out, nullptr);
    miner.run(std::move(root));
    return;
  }
  Team<ListTask>(par).run(std::move(root), out, [&](ListSeat& seat) {
    return std::make_unique<ListMiner>(data, seat.out(), &seat);
  });
}

}  // namespace fim
