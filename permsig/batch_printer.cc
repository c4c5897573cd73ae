#include "batch_printer.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>

#include "fail.h"
#include "labels.h"
#include "patterns.h"
#include "progress.h"
#include "timing.h"
#include "wy.h"

namespace permsig {

BatchPrinter::BatchPrinter(int n_batches)
    : waiting_((size_t)n_batches, nullptr), remote_counts_((size_t)N + 1, -1), n_batches_(n_batches) {}

BatchPrinter::~BatchPrinter() {
  for (BatchResult* r : waiting_) delete r;
}

void BatchPrinter::add(const BatchResult& r) {
  std::lock_guard<std::mutex> hold(lock_);
  const size_t index = (size_t)(r.first / kBatch);
  if (index >= waiting_.size() || waiting_[index] || (int)index < next_) return;
  waiting_[index] = new BatchResult(r);
  while (next_ < n_batches_ && waiting_[(size_t)next_]) {
    BatchResult*& ready = waiting_[(size_t)next_];
    print(*ready);
    delete ready;
    ready = nullptr;
    next_++;
  }
}

void BatchPrinter::set_level_count(int support, int count) {
  std::lock_guard<std::mutex> hold(lock_);
  if (support >= 0 && support <= N) remote_counts_[(size_t)support] = count;
}

bool BatchPrinter::done() {
  std::lock_guard<std::mutex> hold(lock_);
  return next_ >= n_batches_;
}

int BatchPrinter::level_count(int support) const {
  if (std::atomic_ref<unsigned char>(frq_mined[support]).load(std::memory_order_acquire))
    return frq_cnt[support];
  const int count = remote_counts_[(size_t)support];
  if (count < 0) {
    fail_run("Error in function search_permutations: the size of support %d is unknown\n",
             support);
  }
  return count;
}

// Prints a finished batch: the loading lines of the levels its walks reach
// first, then each permutation's lines, as the one-at-a-time search would.
void BatchPrinter::print(const BatchResult& r) {
  const double share = 1.0 / r.lanes;
  const double mining = r.mining * share;
  const double fileio = r.fileio * share;
  const double e = r.cpu * share;
  // The batch's time holds its reading; only rounding could make the rest
  // fall below zero.
  const double computing = std::max(0.0, e - fileio);
  // A progress line on the terminal of standard output goes down while
  // lines are printed (with -q only for a level's loading line).
  std::optional<ProgressHold> hold;
  if (!quiet_permutations) hold.emplace(STDOUT_FILENO);
  for (int l = 0; l < r.lanes; l++) {
    const int j = r.first + l;
    const int k = r.stop[l];
    for (int level = deepest_ + 1; level <= k; level++) {
      int xs[2];
      const int n_xs = level_new_supports(level, xs);
      for (int i = 0; i < n_xs; i++)
        if (!frq_queried_lcm[xs[i]]) {
          if (!hold) hold.emplace(STDOUT_FILENO);
          announce_level(xs[i], level_count(xs[i]));
        }
    }
    deepest_ = std::max(deepest_, k);
    min_pval[j] = r.best[l];
    report_permutation(j, k, mining + e, mining, fileio, computing);
  }
  n_cellcounts_computed += r.cells;
  effective_total_dataset_frq += r.frq;
  time_mining += r.mining;
  time_fileio += r.fileio;
  time_minpval += std::max(0.0, r.cpu - r.fileio);
}

}  // namespace permsig
