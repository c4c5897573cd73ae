// System time of writing output to a file by the size of the pieces handed
// to write(2): 64 MB, either as one block laid out in memory and written in
// pieces (setmine's window) or as 64-byte lines gathered in an OutputBuffer
// of that capacity (every other writer). The file lives in $TMPDIR (or
// /tmp) and is truncated before every round, as a program's output file is
// new. CPU time counts the kernel's copy into the page cache; `bytes_per_second`
// is the throughput.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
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

struct File {
  std::string path = temp_path();
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ~File() {
    close(fd);
    unlink(path.c_str());
  }
};

// A block of 8 MB written again and again, in pieces of range(0) bytes.
void BM_BlockInPieces(benchmark::State& state) {
  const size_t piece = static_cast<size_t>(state.range(0));
  std::vector<char> block(size_t{8} << 20, 'x');
  File f;
  for (auto _ : state) {
    if (ftruncate(f.fd, 0) != 0 || lseek(f.fd, 0, SEEK_SET) != 0) state.SkipWithError("truncate");
    for (size_t done = 0; done < kTotal; done += block.size())
      if (!velora::write_all(f.fd, block.data(), block.size(), piece))
        state.SkipWithError("write");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

// Lines of 64 bytes through a buffer of range(0) bytes.
void BM_LinesThroughBuffer(benchmark::State& state) {
  const size_t capacity = static_cast<size_t>(state.range(0));
  const std::string line(63, 'y');
  File f;
  for (auto _ : state) {
    if (ftruncate(f.fd, 0) != 0 || lseek(f.fd, 0, SEEK_SET) != 0) state.SkipWithError("truncate");
    velora::OutputBuffer out(f.fd, capacity);
    for (size_t done = 0; done < kTotal; done += 64) {
      out.put(line);
      out.put('\n');
    }
    if (!out.flush()) state.SkipWithError("write");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

#define PIECE_SIZES RangeMultiplier(4)->Range(32 << 10, 8 << 20)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_BlockInPieces)->PIECE_SIZES;
BENCHMARK(BM_LinesThroughBuffer)->PIECE_SIZES;

}  // namespace

BENCHMARK_MAIN();
