// The collection: the nodes of a search written as itemset lines in normal
// form, after the lines that describe the run.
//
// Normal form: itemsets by decreasing support; among equal supports the
// shorter key text first (the empty itemset, the size line, first of all);
// the items of every key ascending by value. Key lengths and supports are
// small integers, so the order is a counting sort on (support, key length),
// and every line's place in the output is known once the lines of every
// (support, length) bucket are counted: a bucket's lines all have the same
// length. The lines of one node are its itemset with every subset of its
// perfect extensions; their number by key length is the polynomial
// prod (1 + z^len(e)) over the perfect extensions e, shifted by the length
// of the node's own items.
//
// One search counts the buckets and keeps every node as a compact record
// (its items' ranks, the perfect ones marked) in a bounded arena; the
// records are then expanded support by support into a bounded text window
// at their final places (a support with more text than the window goes
// through in slabs of whole buckets, each expansion pruned to the key
// lengths of the slab). When the records do not fit the arena, the
// search runs again for every range of supports whose records fit it (the
// first search counts their sizes), from the highest supports down, pruned
// at the lowest support of the range; a support whose records alone
// overflow the arena is written by one search per window of its text.
// Memory: the arena, the window and the bucket counts (supports times key
// lengths), never the number of itemsets.
//
// On several threads the first search runs as the miner's tasks, each
// thread with its own bucket counts and its own blocks of the arena (the
// records read back in task order, so a bucket's lines keep the search
// order); the windows are filled by all threads and written out by one of
// their own while the next is filled (two windows). The later searches run
// on one thread, their text on all. The bytes are the same for every
// number of threads.
//
// The parts: line_arithmetic (line counts and lengths), buckets, node_lines,
// records, window, expander, block_writer (layout and output of the block),
// search_passes (the receivers of the searches), collection_header,
// collection_form; the items' text is transactions/item_text. This unit is
// the plan: which searches run, and in what order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "checked_output.h"
#include "collection_header.h"
#include "database.h"
#include "frequent_miner.h"
#include "item_text.h"

namespace setmine {

// Bounds of the writer's buffers, in bytes.
struct WriterMemory {
  size_t records = size_t{32} << 20;  // node records of the one-search plan
  size_t window = size_t{8} << 20;    // text window; also the search-per-window one
  // With threads, a support's records go in chunks of about this much text.
  size_t chunk = size_t{64} << 10;
};

// How the last collection was written (for tests and benchmarks).
struct WriterStats {
  uint64_t lines = 0;       // itemset lines
  uint64_t block_bytes = 0;
  uint64_t nodes = 0;       // nodes of the first search
  uint64_t searches = 0;    // searches run: the first, and
  uint64_t range_searches = 0;   // those keeping the records of a range of supports
  uint64_t window_searches = 0;  // those writing a window of one support's text
  bool records_fit = false;
  uint64_t chunks = 0;  // chunks of records expanded from counted cursors
};

// Writes the collection of every itemset `miner` finds from
// params.min_support up to `out`, on `threads` threads (the same bytes for
// every number). Throws FimError when a write fails or the
// collection would have more than 2^64 - 1 lines or bytes.
// REQUIRES: params.n_transactions >= params.min_support >= 1; `texts` built
// from the database `miner` was made from; memory.window >= 1.
WriterStats write_collection(FrequentMiner& miner, const fim::ItemText& texts,
                             const CollectionParams& params, fim::CheckedOutput& out,
                             const WriterMemory& memory = {}, unsigned threads = 1);

}  // namespace setmine
