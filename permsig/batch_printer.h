// The printing of the batch search's finished batches (batch_search.h):
// in permutation order, with the loading lines of the levels their walks
// reach first, as the one-at-a-time search (computeMinPval, wy.h) prints.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "count_kernels.h"

namespace permsig {

// What a finished batch leaves for the printer: its permutations
// first .. first + lanes - 1, each one's minimum p-value and stop level,
// its counters and its CPU times (own time of the batch's thread and of
// the threads that read its miner runs' output, the miner's time of the
// runs it started, and the reading of their output, which `cpu` holds).
struct BatchResult {
  int first = 0;
  int lanes = 0;
  double best[kBatch];
  int stop[kBatch];
  int64_t cells = 0;  // cell counts computed
  int64_t frq = 0;    // total length of the lists scanned
  double mining = 0, fileio = 0, cpu = 0;
};

// Prints finished batches in permutation order, whatever order they come
// in, with the loading lines of the levels their walks reach first, and
// adds their counters and times to the run's (wy.h, timing.h). Fills
// min_pval and min_support_across_permutations.
class BatchPrinter {
 public:
  explicit BatchPrinter(int n_batches);
  ~BatchPrinter();

  // Takes a finished batch (from any thread) and prints every batch whose
  // turn has come.
  void add(const BatchResult& r);

  // For a level mined by another process only: the number of its lists,
  // which its loading lines count. Must be known before a batch that
  // reaches the level is printed.
  void set_level_count(int support, int count);

  // True once every batch has been printed.
  bool done();

 private:
  void print(const BatchResult& r);
  int level_count(int support) const;

  std::mutex lock_;
  std::vector<BatchResult*> waiting_;  // per batch, until printed
  std::vector<int> remote_counts_;     // -1: unknown
  int n_batches_ = 0;
  int next_ = 0;
  int deepest_ = -1;  // levels 0 .. deepest_ are reached by a printed walk
};

}  // namespace permsig
