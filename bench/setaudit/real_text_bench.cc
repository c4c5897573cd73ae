// Cost per value of the report's real writer (append_real, "%g" with a fast
// path for the common fixed form) against std::to_chars with the general
// format and precision 6 alone, on the reals a report holds: frequencies of
// a collection of 10^6 transactions and frequency errors. The counter
// `per_value` is the time of one conversion.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "report_text.h"

namespace {

constexpr size_t kValues = 4096;

// 0: frequencies k / 10^6, 1: errors |f - g| of two such frequencies.
std::vector<double> make_values(int kind) {
  std::mt19937_64 rng(9);
  std::vector<double> v(kValues);
  for (auto& x : v) {
    const double f = static_cast<double>(rng() % 1000000) / 1e6;
    x = kind == 0 ? f : std::fabs(f - static_cast<double>(rng() % 1000000) / 1e6) / 50;
  }
  return v;
}

template <typename Append>
void run(benchmark::State& state, Append append) {
  const auto values = make_values(static_cast<int>(state.range(0)));
  std::string out;
  out.reserve(kValues * 16);
  for (auto _ : state) {
    out.clear();
    for (const double v : values) append(out, v);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["per_value"] = benchmark::Counter(
      kValues, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_AppendReal(benchmark::State& state) { run(state, setaudit::append_real); }
void BM_ToCharsGeneral6(benchmark::State& state) {
  run(state, [](std::string& out, double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    out.append(buf, r.ptr);
  });
}

// Argument: 0 frequencies, 1 errors.
BENCHMARK(BM_AppendReal)->DenseRange(0, 1);
BENCHMARK(BM_ToCharsGeneral6)->DenseRange(0, 1);

}  // namespace

BENCHMARK_MAIN();
