// Cost per value of the decimal writers and parsers of the collection tools
// against std::to_chars and std::from_chars, on the values of generated
// collections: items (1 to 4 digits, skewed small), supports (1 to 7 digits,
// log-uniform) and full 64-bit values. The counter `per_value` is the time
// of one conversion.
//
// `hand_write` is the digit-pair writer setrank used before std::to_chars;
// it stays here as the reference that choice was measured against.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "numbers.h"

namespace {

constexpr size_t kValues = 4096;

// 0: items, 1: supports, 2: any 64-bit value.
std::vector<std::uint64_t> make_values(int kind) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<std::uint64_t> v(kValues);
  for (auto& x : v) {
    switch (kind) {
      case 0: x = static_cast<std::uint64_t>(std::pow(unit(rng), 2.0) * 5000); break;
      case 1: x = 1 + static_cast<std::uint64_t>(std::exp(unit(rng) * std::log(1e6))); break;
      default: x = rng(); break;
    }
  }
  return v;
}

// The values as the support of a plain line each, "... (digits)", with the
// views on the digits: the word-at-a-time parser may read before them.
struct Texts {
  std::string buf;
  std::vector<std::string_view> digits;
};

Texts make_texts(int kind) {
  Texts t;
  std::vector<std::pair<size_t, size_t>> at;
  for (const auto x : make_values(kind)) {
    t.buf += "12 345 (";
    const std::string d = std::to_string(x);
    at.emplace_back(t.buf.size(), d.size());
    t.buf += d + ")\n";
  }
  for (const auto& [pos, len] : at) t.digits.emplace_back(t.buf.data() + pos, len);
  return t;
}

void per_value(benchmark::State& state) {
  state.counters["per_value"] = benchmark::Counter(
      kValues, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* hand_write(std::uint64_t v, char* out) {
  int n = 1;
  if (v < 100000) {
    n = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : 5;
  } else {
    n = 6;
    for (std::uint64_t t = v / 1000000; t != 0; t /= 10) ++n;
  }
  char* p = out + n;
  while (v >= 100) {
    const unsigned r = static_cast<unsigned>(v % 100);
    v /= 100;
    p -= 2;
    p[0] = kDigitPairs[2 * r];
    p[1] = kDigitPairs[2 * r + 1];
  }
  if (v >= 10) {
    p[-2] = kDigitPairs[2 * v];
    p[-1] = kDigitPairs[2 * v + 1];
  } else {
    p[-1] = static_cast<char>('0' + v);
  }
  return out + n;
}

// Writers: the digits of every value, back to back in one buffer.
template <typename Write>
void run_writer(benchmark::State& state, Write write) {
  const auto values = make_values(static_cast<int>(state.range(0)));
  std::vector<char> buf(kValues * 20);
  for (auto _ : state) {
    char* o = buf.data();
    for (const auto v : values) o = write(v, o);
    benchmark::DoNotOptimize(o);
    benchmark::ClobberMemory();
  }
  per_value(state);
}

void BM_WriteHand(benchmark::State& state) { run_writer(state, hand_write); }
void BM_WriteToChars(benchmark::State& state) {
  run_writer(state, [](std::uint64_t v, char* o) { return std::to_chars(o, o + 20, v).ptr; });
}

// Parsers: the sum of the values, so none is skipped.
template <typename Parse>
void run_parser(benchmark::State& state, Parse parse) {
  const Texts t = make_texts(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (const auto d : t.digits) sum += parse(d, t.buf.data());
    benchmark::DoNotOptimize(sum);
  }
  per_value(state);
}

void BM_ParseU64(benchmark::State& state) {
  run_parser(state, [](std::string_view d, const char*) { return velora::parse_u64(d); });
}
void BM_ParseFromChars(benchmark::State& state) {
  run_parser(state, [](std::string_view d, const char*) {
    std::uint64_t v = 0;
    const auto r = std::from_chars(d.data(), d.data() + d.size(), v);
    return r.ec == std::errc() ? v : UINT64_MAX;
  });
}
void BM_ParseDigits(benchmark::State& state) {
  run_parser(state, [](std::string_view d, const char* lo) { return velora::parse_digits(d, lo); });
}

// Argument: 0 items, 1 supports, 2 any 64-bit value.
BENCHMARK(BM_WriteHand)->DenseRange(0, 2);
BENCHMARK(BM_WriteToChars)->DenseRange(0, 2);
BENCHMARK(BM_ParseU64)->DenseRange(0, 2);
BENCHMARK(BM_ParseFromChars)->DenseRange(0, 2);
BENCHMARK(BM_ParseDigits)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
