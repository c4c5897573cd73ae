// The threads' side of a split search on a stand-in search: a range of
// numbers, one line each, split on demand. Its lines must come out in
// order however the range is split, and a failure anywhere (a worker's
// exception, a failed write, the output limit) must end the run with that
// failure, every thread joined, whatever the others were waiting for.
#include "parallel_search.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "errors.h"
#include "run_program.h"

namespace fim {
namespace {

constexpr uint32_t kNumbers = 200000;
constexpr size_t kSmallest = (OutputWriter::kMaxBatch + 1) * TidText::kSlot;

struct RangeTask {
  uint32_t begin = 0, end = 0;
  SegmentQueue::Segment* segment = nullptr;
};

// Writes the numbers of its range, giving away the upper half of what is
// left whenever a thread waits; throws std::bad_alloc at `fail_at`.
class RangeWorker {
 public:
  RangeWorker(Team<RangeTask>::Seat& seat, uint32_t fail_at) : seat_(seat), fail_at_(fail_at) {}

  void run(RangeTask&& t) {
    OutputWriter& out = seat_.out();
    for (uint32_t i = t.begin; i < t.end; ++i) {
      if (seat_.wanted()) {
        seat_.check_stop();
        if (t.end - i < 2) {
          seat_.dry();
        } else if (seat_.claim()) {
          RangeTask rest;
          rest.begin = i + (t.end - i) / 2;
          rest.end = t.end;
          t.end = rest.begin;
          seat_.give(std::move(rest));
        }
      }
      if (i == fail_at_) throw std::bad_alloc();
      out.put(i);
      out.end_line();
    }
  }

 private:
  Team<RangeTask>::Seat& seat_;
  uint32_t fail_at_;
};

struct RangeRun {
  std::string output;
  std::string error;  // what the run threw, empty if nothing
};

RangeRun run_range(const std::string& path, const Parallel& par, uint32_t fail_at = UINT32_MAX,
              uint64_t limit = OutputWriter::kNoLimit) {
  static const TidText tids(kNumbers);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  RangeRun r;
  try {
    OutputWriter file(fd, path, tids, OutputWriter::kDefaultCapacity);
    file.limit_output(limit);
    Team<RangeTask>(par).run(RangeTask{0, kNumbers, nullptr}, file,
                             [&](Team<RangeTask>::Seat& seat) {
                               return std::make_unique<RangeWorker>(seat, fail_at);
                             });
    file.finish();
  } catch (const std::bad_alloc&) {
    r.error = "bad_alloc";
  } catch (const FimError& e) {
    r.error = e.what();
  }
  close(fd);
  if (path != "/dev/full") r.output = testsupport::read_file(path);
  return r;
}

std::string numbers() {
  std::string s;
  for (uint32_t i = 0; i < kNumbers; ++i) s += std::to_string(i) + "\n";
  return s;
}

Parallel knobs(int threads, bool smallest) {
  Parallel par;
  par.threads = threads;
  if (smallest) {
    par.chunk_bytes = kSmallest;
    par.buffered_per_thread = 1;
  }
  return par;
}

TEST(ParallelSearch, LinesComeOutInSearchOrder) {
  const std::string path = testsupport::make_temp_dir() + "/out.txt";
  const std::string want = numbers();
  for (int threads : {1, 2, 3, 8}) {
    for (bool smallest : {false, true}) {
      SCOPED_TRACE(std::to_string(threads) + (smallest ? " threads, smallest buffers" : " threads"));
      const RangeRun r = run_range(path, knobs(threads, smallest));
      EXPECT_EQ(r.error, "");
      EXPECT_TRUE(r.output == want) << "sizes " << want.size() << " and " << r.output.size();
    }
  }
}

TEST(ParallelSearch, AFailureAnywhereEndsTheRun) {
  const std::string path = testsupport::make_temp_dir() + "/out.txt";
  const struct {
    const char* name;
    std::string path;
    uint32_t fail_at;
    uint64_t limit;
    std::string error;
  } cases[] = {
      {"a worker throws early", path, 10, OutputWriter::kNoLimit, "bad_alloc"},
      {"a worker throws late", path, kNumbers - 5, OutputWriter::kNoLimit, "bad_alloc"},
      {"a worker throws in the middle", path, kNumbers / 2 + 3, OutputWriter::kNoLimit,
       "bad_alloc"},
      {"full disk", "/dev/full", UINT32_MAX, OutputWriter::kNoLimit,
       "Error: cannot write output file '/dev/full': No space left on device"},
      {"output limit", path, UINT32_MAX, 5000,
       "Error: the output would exceed the limit of 5000 bytes set with -l"},
  };
  for (const auto& c : cases) {
    for (int threads : {2, 8}) {
      for (bool smallest : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) +
                     (smallest ? " threads, smallest buffers" : " threads"));
        EXPECT_EQ(run_range(c.path, knobs(threads, smallest), c.fail_at, c.limit).error, c.error);
      }
    }
  }
}

}  // namespace
}  // namespace fim
