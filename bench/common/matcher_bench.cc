// Throughput of the hand-written line matchers against std::regex built from
// the same patterns, on the same lines of each grammar.
#include <benchmark/benchmark.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "velora_regex.h"

namespace {

// Realistic lines: mostly itemset lines of the grammar, a few others.
std::vector<std::string> make_lines(int grammar) {
  // The fixed seed gives both benchmarks the same 10000 lines for a grammar, so their figures can
  // be compared.
  std::mt19937_64 rng(11);
  std::vector<std::string> lines;
  for (int i = 0; i < 10000; ++i) {
    std::string s;
    const int items = 1 + static_cast<int>(rng() % 8);
    switch (grammar) {
      case 0:
        // Builds lines such as "12 7 (345)"; the items come in random order and may repeat.
        for (int k = 0; k < items; ++k) s += std::to_string(rng() % 5000) + " ";
        s += "(" + std::to_string(rng() % 1000000) + ")";
        break;
      case 1:
        s = "  \"";
        for (int k = 0; k < items; ++k) {
          if (k) s += '_';
          s += std::to_string(rng() % 5000);
        }
        s += "\": " + std::to_string(rng() % 1000000) + ",";
        break;
      case 2: s = "  eps: 0." + std::to_string(rng() % 100000) + ","; break;
      default: s = "  minimum_frequency: 0." + std::to_string(rng() % 100000) + ","; break;
    }
    // This hits 1000 of the 10000 lines. The extra character comes last, so all the text before it
    // is still well formed.
    if (i % 10 == 0) s += "x";  // a line that fails at its end
    lines.push_back(s);
  }
  return lines;
}

// Indexed by the grammar number, so the order has to follow the cases of make_lines and
// hand_match; otherwise BM_Regex would run a pattern on the lines of another grammar.
const char* const kPatterns[] = {velora::FIre_pattern, velora::JSONFIre_pattern,
                                 velora::epsilonRe_pattern, velora::thetaRe_pattern};

// Grammars 0 and 1 use im and leave pm alone, the others the reverse. The caller owns both, so one
// pair serves all lines of a run.
bool hand_match(int grammar, std::string_view s, velora::ItemsetMatch& im,
                velora::ParameterMatch& pm) {
  switch (grammar) {
    case 0: return velora::FIre.match(s, im);
    case 1: return velora::JSONFIre.match(s, im);
    case 2: return velora::epsilonRe.match(s, pm);
    default: return velora::thetaRe.match(s, pm);
  }
}

void report(benchmark::State& state, const std::vector<std::string>& lines) {
  size_t bytes = 0;
  // The added 1 counts the line break, which the strings don't hold.
  for (const auto& l : lines) bytes += l.size() + 1;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_Hand(benchmark::State& state) {
  const int g = static_cast<int>(state.range(0));
  const auto lines = make_lines(g);
  velora::ItemsetMatch im;
  velora::ParameterMatch pm;
  for (auto _ : state) {
    size_t hits = 0;
    for (const auto& l : lines) hits += hand_match(g, l, im, pm);
    benchmark::DoNotOptimize(hits);
  }
  report(state, lines);
}

void BM_Regex(benchmark::State& state) {
  const int g = static_cast<int>(state.range(0));
  const auto lines = make_lines(g);
  // Built before the timed loop, so the cost of compiling the pattern stays out of the figures.
  const std::regex re(kPatterns[g], std::regex::ECMAScript | std::regex::optimize);
  std::smatch m;
  for (auto _ : state) {
    size_t hits = 0;
    for (const auto& l : lines) hits += std::regex_match(l, m, re);
    benchmark::DoNotOptimize(hits);
  }
  report(state, lines);
}

// Argument: 0 FIre, 1 JSONFIre, 2 epsilonRe, 3 thetaRe.
BENCHMARK(BM_Hand)->DenseRange(0, 3);
BENCHMARK(BM_Regex)->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();
