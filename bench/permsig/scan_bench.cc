// Speed of the per-permutation scan of permsig: the cell counts and
// p-values of every loaded pattern under a fresh label permutation.
//
// Usage (from a folder whose ../permsig_brindle_cache/fim_closed is the
// miner): permsig_scan_bench LABELS TRANSACTIONS SIGMA_LAMP [benchmark flags]
// The store is loaded once with every pattern of support >= SIGMA_LAMP; each
// iteration draws a permutation and scans every loaded support.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fisher.h"
#include "labels.h"
#include "patterns.h"
#include "wy.h"

using namespace permsig;

namespace {

std::string tmp_name = "permsig_scan_bench.tmp";

void BM_PermutationScan(benchmark::State& state) {
  int64_t lookups = 0, lists = 0;
  for (auto _ : state) {
    randperm(labels_perm, labels, N);
    for (int x = 0; x <= N; x++) flag_frq_examined[x] = 0;
    int64_t before = effective_total_dataset_frq, lists_before = n_cellcounts_computed;
    double best = 1.0;
    for (int x = 0; x <= N; x++)
      if (frq_queried_lcm[x] && frq_cnt[x] > 0) {
        double r = processItemsets(x);
        if (r >= 0 && r < best) best = r;
      }
    benchmark::DoNotOptimize(best);
    lookups += effective_total_dataset_frq - before;
    lists += n_cellcounts_computed - lists_before;
  }
  state.counters["lookups_per_s"] = benchmark::Counter((double)lookups, benchmark::Counter::kIsRate);
  state.counters["lists"] = benchmark::Counter((double)lists / (double)state.iterations());
  state.counters["lookups"] = benchmark::Counter((double)lookups / (double)state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: permsig_scan_bench LABELS TRANSACTIONS SIGMA_LAMP [benchmark flags]\n");
    return 1;
  }
  permutation_init(1, argv[1], 0);
  wy_init(0.05);
  init_frequent_patterns(tmp_name.c_str(), argv[2]);
  load_patterns_first((int)strtol(argv[3], nullptr, 10));
  fflush(stdout);
  // The remaining arguments belong to the benchmark library.
  argv[3] = argv[0];
  int bench_argc = argc - 3;
  benchmark::Initialize(&bench_argc, argv + 3);
  benchmark::RegisterBenchmark("PermutationScan", BM_PermutationScan)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  end_frequent_patterns();
  return 0;
}
