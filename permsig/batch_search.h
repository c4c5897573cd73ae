// The permutation search in batches. The labels of kBatch permutations are
// held together, one row of kBatch bytes per transaction (byte l of row t:
// the label of transaction t in the batch's permutation l), so that one pass
// over a transaction list counts the positive labels of every permutation
// of the batch at once. Batches run on threads.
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
#pragma once

constexpr int kBatch = 64;

// Searches permutations 0 .. J - 1 on `n_threads` threads (at least 1) and
// prints what J calls of computeMinPval print, filling min_pval and
// min_support_across_permutations as they do.
// REQUIRES: permutation_init, wy_init and load_patterns_first have run,
// and nothing has drawn from the generator since permutation_init.
void search_permutations(int n_threads);
