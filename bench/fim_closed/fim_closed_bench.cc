// Micro-benchmarks of the miner's stages on generated data: parsing the
// transactions file, writing transaction indices, and both mining cores on
// the same dense and sparse data (output to /dev/null).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>

#include "closed_miner.h"
#include "database.h"
#include "output_writer.h"
#include "transaction_reader.h"

namespace {

// `n` transactions over `n_items` items, each item present with chance
// `density`.
std::string generated(uint32_t n, uint32_t n_items, double density) {
  // With a fixed seed the same arguments give the same text, so both cores mine identical data.
  std::mt19937 rng(42);
  std::bernoulli_distribution present(density);
  std::string s;
  for (uint32_t t = 0; t < n; ++t) {
    // Items are written as 1, 4, 7 and so on, ascending within a line and with gaps between the
    // numbers. A transaction that draws no item becomes an empty line.
    for (uint32_t i = 0; i < n_items; ++i)
      if (present(rng)) s += std::to_string(i * 3 + 1) + ' ';
    s += '\n';
  }
  return s;
}

void BM_ParseTransactions(benchmark::State& state) {
  const std::string text = generated(50000, 200, 0.1);
  for (auto _ : state)
    benchmark::DoNotOptimize(fim::parse_transactions(text, "bench.dat"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseTransactions)->Unit(benchmark::kMillisecond);

void BM_WriteIndices(benchmark::State& state) {
  const uint32_t n = 100000;
  const fim::TidText tids(n);
  const int fd = open("/dev/null", O_WRONLY);
  fim::OutputWriter out(fd, "/dev/null", tids);
  for (auto _ : state) {
    // Writes the even indices as one line, 50000 per iteration, which is the n / 2 reported below.
    for (uint32_t t = 0; t < n; t += 2) out.put(t);
    out.end_line();
  }
  out.finish();
  close(fd);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (n / 2)));
}
BENCHMARK(BM_WriteIndices)->Unit(benchmark::kMicrosecond);

// Times the whole run from text to output: parsing, preparing and mining are all inside the loop.
// min_support is a number of transactions, not a fraction.
void mine(benchmark::State& state, const std::string& text, uint32_t min_support,
          fim::Core core) {
  const int fd = open("/dev/null", O_WRONLY);
  uint64_t lines = 0;
  for (auto _ : state) {
    fim::Transactions tr = fim::parse_transactions(text, "bench.dat");
    // Read here because tr is moved from on the next line.
    const uint32_t n = tr.n_transactions();
    fim::Database db = fim::prepare_database(std::move(tr), min_support);
    const fim::TidText tids(n);
    fim::OutputWriter out(fd, "/dev/null", tids);
    fim::mine_closed(std::move(db), {min_support, n}, out, core);
    out.finish();
    // Overwritten in each iteration; as the input never changes, the last value stands for the
    // run.
    lines = out.lines();
  }
  close(fd);
  state.counters["closed"] = static_cast<double>(lines);
}

void BM_MineDense(benchmark::State& state) {
  // Static, so the text is generated once although the library calls this function for each core
  // and may repeat calls to settle the iteration count.
  static const std::string text = generated(2000, 40, 0.6);
  mine(state, text, 200, static_cast<fim::Core>(state.range(0)));
}
BENCHMARK(BM_MineDense)
    ->Arg(static_cast<int>(fim::Core::kBitmap))
    ->Arg(static_cast<int>(fim::Core::kLists))
    ->Unit(benchmark::kMillisecond);

void BM_MineSparse(benchmark::State& state) {
  // About 9 items per transaction and 600 transactions per item, against a minimum support of 5.
  static const std::string text = generated(20000, 300, 0.03);
  mine(state, text, 5, static_cast<fim::Core>(state.range(0)));
}
BENCHMARK(BM_MineSparse)
    ->Arg(static_cast<int>(fim::Core::kBitmap))
    ->Arg(static_cast<int>(fim::Core::kLists))
    ->Unit(benchmark::kMillisecond);

// Where the cores cross over: 10000 transactions over 200 items, density
// (per mille) and minimum support as arguments.
void BM_MineByDensity(benchmark::State& state) {
  // 15 per mille becomes 0.015, about 3 of the 200 items in a transaction.
  const double density = static_cast<double>(state.range(1)) / 1000;
  const std::string text = generated(10000, 200, density);
  mine(state, text, static_cast<uint32_t>(state.range(2)),
       static_cast<fim::Core>(state.range(0)));
}
// Two products rather than one, so that each pair of densities gets its own minimum support: 3 for
// the sparse pair, 20 for the denser one. Together they make 8 runs.
BENCHMARK(BM_MineByDensity)
    ->ArgsProduct({{static_cast<int>(fim::Core::kBitmap),
                    static_cast<int>(fim::Core::kLists)},
                   {15, 30},
                   {3}})
    ->ArgsProduct({{static_cast<int>(fim::Core::kBitmap),
                    static_cast<int>(fim::Core::kLists)},
                   {60, 120},
                   {20}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
