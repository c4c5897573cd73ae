// The permutation search in batches. The labels of kBatch permutations are
// held together, one row per transaction with a 4-bit field per
// permutation (count_kernels.h), so that one pass over a transaction list
// counts the positive labels of every permutation of the batch at once.
// With more batches than threads a pass walks two batches together, over
// rows of both side by side. With N <= 65536 the passes may go over 16-bit
// copies of the lists. Passes run on threads; no thread waits for a
// p-value another is computing (fisher_pval_try).
//
// Each permutation follows the walk of computeMinPval (wy.h) exactly: all
// walks climb the same threshold levels and visit the same new supports of
// each level, so a batch visits level after level with the permutations
// that have not stopped yet, and each permutation stops at the level where
// it would have stopped alone, with the same minimum p-value. The shuffles
// are drawn from the generator in permutation order (shuffle.h). A level is
// mined when a batch first needs it; its loading lines are printed where
// the one-at-a-time search prints them: before the lines of the first
// permutation, in permutation order, whose walk reaches it. The counters
// (cell counts, total dataset frequency, p-values computed, cache rows) are
// those of the one-at-a-time search. Only the CPU times differ: they are
// summed over the threads, and each permutation's time lines give it its
// share of its batch.
//
// A search can be shared by several processes (each with its own store
// and caches): each runs a share of the batches and one of them prints
// every batch, in order, with BatchPrinter (batch_printer.h). The counting
// kernels are in count_kernels.h.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "batch_printer.h"
#include "shuffle.h"

namespace permsig {

// This process's share of a search: the batches first, first + stride,
// first + 2 stride, ... (batch b holds permutations 64 b .. 64 b + 63),
// or, with `claim`, the batches it returns: the next batch this process
// runs, or a number past the last batch once there is none (called by one
// thread at a time, in the order the batches are taken, so its numbers
// must rise). Each finished batch goes to `deliver` (called on the
// worker's thread, in any order) or, when that is null, to `printer`.
struct BatchShare {
  int first = 0;
  int stride = 1;
  int64_t (*claim)(void* context) = nullptr;
  void* claim_context = nullptr;
  // With `claim`: where the generator stands at the first shuffle of
  // `batch` (the first batch is 0), from elsewhere (called with
  // claim_context, perhaps waiting). When the search's shuffles can be
  // drawn from marks, it then draws no other batch's values itself.
  // Optional.
  void (*batch_mark)(int64_t batch, Shuffler::Mark* mark, void* context) = nullptr;
  BatchPrinter* printer = nullptr;
  void (*deliver)(const BatchResult& r, void* context) = nullptr;
  void* context = nullptr;
};

// The number of batches of a search of J permutations.
inline int batch_count(int n_perm) { return (n_perm + kBatch - 1) / kBatch; }

// What a search_batches call did: its batches and the CPU time spent
// drawing (and passing over) shuffles.
struct ShareStats {
  int batches = 0;
  double shuffle_cpu = 0;
};

// Runs the batches of `share` on `n_threads` threads (at least 1). The
// shuffles of the batches of other shares are drawn and dropped, so every
// permutation is the one of a single search.
// REQUIRES: permutation_init, wy_init and load_patterns_first have run,
// and nothing has drawn from the generator since permutation_init.
ShareStats search_batches(int n_threads, const BatchShare& share);

// The generator of the permutations' shuffles as a search starts it, at
// the first permutation. Seeds the C library's generator (see Shuffler):
// make one where no other thread may be drawing from it.
// REQUIRES: permutation_init has run.
std::unique_ptr<Shuffler> permutation_shuffler();

// Searches permutations 0 .. J - 1 on `n_threads` threads (at least 1) and
// prints what J calls of computeMinPval print, filling min_pval and
// min_support_across_permutations as they do.
// REQUIRES: as search_batches.
void search_permutations(int n_threads);

// The supports mined during searches so far, as ranges lo..hi in the
// order they were mined; the entries from *cursor on are appended to
// `ranges` and *cursor moves past them. Safe on any thread.
void mined_ranges_since(size_t* cursor, std::vector<std::pair<int, int>>* ranges);

}  // namespace permsig
