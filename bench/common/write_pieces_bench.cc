// System time of writing output to a file by the size of the pieces handed
// to write(2): 64 MB, either as one block laid out in memory and written in
// pieces (setmine's window) or as 64-byte lines gathered in an OutputBuffer
// of that capacity (every other writer). The file lives in $TMPDIR (or
// /tmp) and is created anew for every round, as a program's output file
// is. `sys_ms` is the system time of a round (the kernel's copy into the
// page cache, the file's removal left out as far as timing pauses can);
// `bytes_per_second` the throughput.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "output.h"

namespace {

constexpr size_t kTotal = size_t{64} << 20;

std::string temp_path() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/write_pieces_bench." +
         std::to_string(getpid());
}

// A new, empty file for each round; the old one is removed outside the
// timing, as its pages are freed by whoever removes it.
// System seconds of this process so far.
double system_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_stime.tv_sec) + static_cast<double>(u.ru_stime.tv_usec) * 1e-6;
}

// Reports the system time per round in milliseconds, as `sys_ms`.
void report(benchmark::State& state, double sys_start) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
  state.counters["sys_ms"] = benchmark::Counter(
      (system_seconds() - sys_start) * 1e3 / static_cast<double>(state.iterations()));
}

struct File {
  std::string path = temp_path();
  int fd = -1;
  void renew(benchmark::State& state) {
    state.PauseTiming();
    if (fd >= 0) close(fd);
    unlink(path.c_str());
    state.ResumeTiming();
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) state.SkipWithError("open");
  }
  ~File() {
    if (fd >= 0) close(fd);
    unlink(path.c_str());
  }
};

// A block of 8 MB, refilled and written out again and again, in pieces of
// range(0) bytes.
void BM_BlockInPieces(benchmark::State& state) {
  const size_t piece = static_cast<size_t>(state.range(0));
  std::vector<char> block(size_t{8} << 20, 'x');
  File f;
  const double sys_start = system_seconds();
  for (auto _ : state) {
    f.renew(state);
    for (size_t done = 0; done < kTotal; done += block.size()) {
      std::memset(block.data(), static_cast<int>('a' + done % 26), block.size());
      if (!velora::write_all(f.fd, block.data(), block.size(), piece))
        state.SkipWithError("write");
    }
  }
  report(state, sys_start);
}

// Lines of 64 bytes through a buffer of range(0) bytes.
void BM_LinesThroughBuffer(benchmark::State& state) {
  const size_t capacity = static_cast<size_t>(state.range(0));
  const std::string line(63, 'y');
  File f;
  const double sys_start = system_seconds();
  for (auto _ : state) {
    f.renew(state);
    velora::OutputBuffer out(f.fd, capacity);
    for (size_t done = 0; done < kTotal; done += 64) {
      out.put(line);
      out.put('\n');
    }
    if (!out.flush()) state.SkipWithError("write");
  }
  report(state, sys_start);
}

#define PIECE_SIZES RangeMultiplier(4)->Range(32 << 10, 8 << 20)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_BlockInPieces)->PIECE_SIZES;
BENCHMARK(BM_LinesThroughBuffer)->PIECE_SIZES;

}  // namespace

BENCHMARK_MAIN();
