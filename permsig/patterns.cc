#include "patterns.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "labels.h"
#include "miner.h"
#include "miner_output.h"
#include "tables.h"
#include "timing.h"

namespace permsig {

int*** trans_per_frq = nullptr;
int* frq_cnt = nullptr;
unsigned char* frq_queried_lcm = nullptr;
unsigned char* frq_mined = nullptr;
int64_t n_itemsets_in_memory = 0;
int64_t n_transactions_in_memory = 0;

namespace {

// Runs the miner over [min_support, max_support] (its time goes to
// time_mining), reads its output into the store in both passes and removes
// the file (that time goes to time_fileio).
// Times are this thread's own CPU time plus that of the threads reading the
// file for it, so that the searches running on other threads are not
// counted as reading.
void mine_into_store(const char* fn, int min_support, int max_support, double* mining, double* fileio,
                     void (*while_mining)() = nullptr) {
  double t0 = measureTimeChildren();
  // The own miner writes the lists in its packed form.
  run_miner(fn, min_support, max_support, {"-f", "packed"}, while_mining);
  double t1 = measureTimeChildren();
  *mining += t1 - t0;
  t0 = measureThreadTime() + reader_cpu_seconds;
  allocate_space_next_read(tmp_filename_lcm, min_support, max_support, own_miner());
  load_transactions(tmp_filename_lcm);
  // Published to the searches that check the flag without the loading lock.
  for (int s = min_support; s <= max_support; s++)
    std::atomic_ref<unsigned char>(frq_mined[s]).store(1, std::memory_order_release);
  t1 = measureThreadTime() + reader_cpu_seconds;
  *fileio += t1 - t0;
  t0 = measureThreadTime();
  remove_miner_output();
  t1 = measureThreadTime();
  *fileio += t1 - t0;
}

void mark_queried(int s, int count) {
  frq_queried_lcm[s] = 1;
  n_itemsets_in_memory += count;
  n_transactions_in_memory += (int64_t)s * count;
}

void print_loaded() {
  printf("Number of transaction lists in memory so far: %lld\n", (long long)n_itemsets_in_memory);
  printf("Number of transactions in memory so far: %lld\n", (long long)n_transactions_in_memory);
  printf("Finished loading patterns!\n");
}

}  // namespace

void init_frequent_patterns(const char* tmp_filename, const char* transactions_file) {
  tmp_filename_lcm = tmp_filename;
  trans_database_filename = transactions_file;
  const char* fn = "init_frequent_patterns";
  trans_per_frq = alloc_table<int**>((size_t)N + 1, fn, "trans_per_frq", true);
  frq_cnt = alloc_table<int>((size_t)N + 1, fn, "frq_cnt", true);
  frq_queried_lcm = alloc_table<unsigned char>((size_t)N + 1, fn, "frq_queried_lcm", true);
  frq_mined = alloc_table<unsigned char>((size_t)N + 1, fn, "frq_mined", true);
  n_itemsets_in_memory = 0;
  n_transactions_in_memory = 0;
}

void load_patterns_first(int sigma_lamp, void (*while_mining)()) {
  if (sigma_lamp < 0) sigma_lamp = 0;
  printf("Load all patterns with support >= %d\n", sigma_lamp);
  printf("%d, %d\n", sigma_lamp, N);
  // Above N no support can be mined: the miner refuses such a range.
  if (sigma_lamp <= N)
    mine_into_store("load_patterns_first", sigma_lamp, N, &time_mining, &time_fileio, while_mining);
  else if (while_mining)
    while_mining();
  for (int s = sigma_lamp; s <= N; s++) mark_queried(s, frq_cnt[s]);
  print_loaded();
}

void load_patterns(int support) {
  printf("Loading patterns with support = %d\n", support);
  mine_into_store("load_patterns", support, support, &time_mining, &time_fileio);
  mark_queried(support, frq_cnt[support]);
  print_loaded();
}

void mine_levels(int lo, int hi, double* mining, double* fileio) {
  mine_into_store("load_patterns", lo, hi, mining, fileio);
}

void announce_level(int support, int count) {
  printf("Loading patterns with support = %d\n", support);
  mark_queried(support, count);
  print_loaded();
}

void end_frequent_patterns() {
  for (int s = 0; s <= N; s++) {
    if (trans_per_frq[s]) {
      free(trans_per_frq[s][0]);
      free(trans_per_frq[s]);
    }
  }
  release(trans_per_frq);
  release(frq_cnt);
  release(frq_queried_lcm);
  release(frq_mined);
}

}  // namespace permsig
