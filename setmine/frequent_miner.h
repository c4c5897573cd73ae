// The mining core: enumerates every frequent itemset of a prepared database
// exactly once, grouped into nodes.
//
// The search is depth-first over itemsets extended by items of higher id
// (items are numbered by increasing support). An item that every
// transaction of a node holds is a perfect extension of the node: adding it
// changes no support, so it is taken out of the search below the node and
// every itemset of the subtree comes with and without it. A node therefore
// stands for the itemsets X + E, where X is its itemset (the items on the
// path) and E runs over all subsets of its perfect extensions (its own and
// those of its ancestors); all of them have the support of X, and no other
// node stands for any of them. The items held by every transaction of the
// database (Database::common_items) are perfect extensions of every node;
// they are not items of the database and the miner does not pass them.
//
// Two cores implement the search:
//   * bitmap core: one bit column per item over the transactions, a node's
//     transaction set kept as its non-zero 64-bit words, for dense data;
//   * list core: occurrence lists over conditional databases in which
//     transactions with equal remaining items are merged, for sparse data.
#pragma once

#include <cstdint>
#include <memory>

#include "core_choice.h"
#include "database.h"
#include "team.h"

namespace setmine {

// Receiver of the nodes of a search.
class NodeSink {
 public:
  // One node: its itemset `items[0 .. n_items)` and its perfect extensions
  // `perfect[0 .. n_perfect)` (database item ids, in no particular order;
  // the ones inherited from the ancestors come first, in the order in which
  // they were passed for the parent), and its support.
  virtual void node(const uint32_t* items, uint32_t n_items,
                    const uint32_t* perfect, uint32_t n_perfect,
                    uint32_t support) = 0;

 protected:
  ~NodeSink() = default;
};

class FrequentMiner {
 public:
  virtual ~FrequentMiner() = default;

  // Passes every node whose support is at least `min_support` to `sink`,
  // depth first, the root (the empty itemset, support: all transactions)
  // first. The same arguments give the same nodes in the same order, and a
  // larger min_support gives the same sequence without the nodes below it.
  // REQUIRES: min_support >= the support the database was prepared with,
  // and >= 1.
  void run(uint32_t min_support, NodeSink& sink);

  // The same search as tasks, for several threads: start() passes the root
  // to `sink` and returns the number of tasks; then task i of a Searcher
  // passes the nodes of the i-th part of the search in their order, so
  // that the root and the tasks 0, 1, ... in turn give run()'s sequence.
  // Searchers share what start() made and may run tasks at the same time,
  // each on its own thread; start() again ends the tasks of the last one.
  // With a team, start() may use its threads (the same root either way).
  class Searcher {
   public:
    virtual ~Searcher() = default;
    virtual void task(uint32_t i, NodeSink& sink) = 0;
  };
  virtual uint32_t start(uint32_t min_support, NodeSink& sink, Team* team) = 0;
  virtual std::unique_ptr<Searcher> searcher() const = 0;

 private:
  std::unique_ptr<Searcher> own_;  // run()'s, kept for the next run
};

// A miner over `db` on `core` (kAuto: the one fim::choose_core picks);
// consumes the item lists of `db` (its item values and common items stay).
std::unique_ptr<FrequentMiner> make_miner(fim::Database&& db,
                                          fim::Core core = fim::Core::kAuto);

std::unique_ptr<FrequentMiner> make_bitmap_miner(fim::Database&& db);
std::unique_ptr<FrequentMiner> make_list_miner(fim::Database&& db);

}  // namespace setmine
