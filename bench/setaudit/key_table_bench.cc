// The phases of the key table on their own, where a change to it shows more
// clearly than in the timings of the whole program: loading and building a
// table of N itemset keys, then taking every key in the order of loading
// with the cursor's prefetch pipeline (slot 32 keys ahead, record 16 ahead).
// The keys look like the generator's: 2 to 8 items below 5000, ascending.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "key_table.h"

namespace {

using setaudit::KeyTable;

const std::vector<std::string>& keys(size_t n) {
  static std::vector<std::string> k;
  if (k.size() != n) {
    k.clear();
    std::mt19937_64 rng(11);
    for (size_t i = 0; i < n; ++i) {
      std::vector<int> items(2 + rng() % 7);
      for (int& x : items) x = static_cast<int>(rng() % 5000);
      std::sort(items.begin(), items.end());
      std::string s;
      for (const int x : items) {
        if (!s.empty()) s += '_';
        s += std::to_string(x);
      }
      k.push_back(s);
    }
  }
  return k;
}

void BM_LoadAndBuild(benchmark::State& state) {
  const auto& k = keys(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    KeyTable t;
    for (const auto& s : k) t.add(s, 0.5);
    t.build();
    benchmark::DoNotOptimize(t.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * k.size()));
}

void BM_TakeAll(benchmark::State& state) {
  const auto& k = keys(static_cast<size_t>(state.range(0)));
  std::vector<uint64_t> h(k.size());
  for (size_t i = 0; i < k.size(); ++i) h[i] = setaudit::hash_key(k[i]);
  for (auto _ : state) {
    state.PauseTiming();
    KeyTable t;
    for (const auto& s : k) t.add(s, 0.5);
    t.build();
    state.ResumeTiming();
    double v, sum = 0;
    for (size_t i = 0; i < k.size(); ++i) {
      if (i + 32 < k.size()) t.prefetch_slot(h[i + 32]);
      if (i + 16 < k.size()) t.prefetch_record(h[i + 16]);
      if (t.take(k[i], h[i], v)) sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * k.size()));
}

BENCHMARK(BM_LoadAndBuild)->Arg(1 << 20)->Arg(1 << 23)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TakeAll)->Arg(1 << 20)->Arg(1 << 23)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
