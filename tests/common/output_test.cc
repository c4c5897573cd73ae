#include "output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"

namespace {

using velora::OutputBuffer;
using velora::write_all;

// The bytes 0, 1, ... 250, 0, 1, ...: a piece out of place shows.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
  return s;
}

// Write calls of this process so far (/proc/self/io's syscw); -1 where the
// kernel does not count them.
long long write_calls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value;
  while (io >> key >> value)
    if (key == "syscw:") return value;
  return -1;
}

// Writes `data` with write_all(fd, data, len, piece) to a new file and
// returns the number of write calls it took, the file holding `data`.
long long calls_to_write(const std::string& data, size_t piece) {
  const std::string path = testsupport::make_temp_dir() + "/out";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  const long long before = write_calls();
  EXPECT_TRUE(write_all(fd, data.data(), data.size(), piece));
  const long long calls = write_calls() - before;
  close(fd);
  EXPECT_TRUE(testsupport::read_file(path) == data);
  return calls;
}

TEST(WriteAll, WritesInPiecesOfAtMostThePieceSize) {
  if (write_calls() < 0) GTEST_SKIP() << "no write counts in /proc/self/io";
  struct Case {
    size_t bytes, piece;
    long long calls;
  } const cases[] = {
      {0, 8, 0},
      {1, 8, 1},
      {8, 8, 1},
      {9, 8, 2},
      {8000, 1000, 8},
      {8001, 1000, 9},
      {3 * velora::kWritePiece, velora::kWritePiece, 3},
      {3 * velora::kWritePiece + 5, velora::kWritePiece, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes in pieces of " + std::to_string(c.piece));
    EXPECT_EQ(calls_to_write(pattern(c.bytes), c.piece), c.calls);
  }
  // The default is kWritePiece, for a block and for a buffer's large piece.
  const std::string block = pattern(2 * velora::kWritePiece + 1);
  const std::string path = testsupport::make_temp_dir() + "/out";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  long long before = write_calls();
  EXPECT_TRUE(write_all(fd, block));
  EXPECT_EQ(write_calls() - before, 3);
  before = write_calls();
  {
    OutputBuffer out(fd, 16);
    EXPECT_TRUE(out.put("head"));
    EXPECT_TRUE(out.put(block));  // the head, then the block in three pieces
    EXPECT_TRUE(out.flush());
  }
  EXPECT_EQ(write_calls() - before, 4);
  close(fd);
  EXPECT_TRUE(testsupport::read_file(path) == block + "head" + block);
}

std::atomic<int> alarms{0};
void count_alarm(int) { alarms.fetch_add(1, std::memory_order_relaxed); }

// A pipe drained slowly while a timer interrupts the writer again and
// again: the system writes pieces in part or not at all (EINTR), and every
// byte still arrives once, in order.
TEST(WriteAll, GoesOnAfterInterruptedAndPartialWrites) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  struct sigaction sa {}, old_sa{};
  sa.sa_handler = count_alarm;  // no SA_RESTART: a blocked write returns early
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGALRM, &sa, &old_sa), 0);
  // The reader starts with SIGALRM blocked, so the writer takes the alarms.
  sigset_t alrm, old_mask;
  sigemptyset(&alrm);
  sigaddset(&alrm, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alrm, &old_mask);
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    for (;;) {
      const ssize_t k = read(p[0], buf, sizeof buf);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) break;
      got.append(buf, static_cast<size_t>(k));
      if (got.size() % (64 << 10) < sizeof buf) usleep(2000);
    }
  });
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  const itimerval every_ms{{0, 1000}, {0, 1000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every_ms, nullptr), 0);
  const std::string data = pattern(size_t{6} << 20);
  const long long before = write_calls();
  const bool ok = write_all(p[1], data.data(), data.size(), size_t{2} << 20);
  const long long calls = write_calls() - before;
  const itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old_sa, nullptr);
  close(p[1]);
  reader.join();
  close(p[0]);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(got == data) << got.size() << " bytes of " << data.size();
  EXPECT_GT(alarms.load(), 0);
  // Three pieces; more calls means writes came back short and went on.
  if (before >= 0) {
    EXPECT_GT(calls, 3);
  }
}

// A write that fails reports it and leaves the reason in errno; the buffer
// keeps it as error().
TEST(WriteAll, FailureKeepsTheSystemsReason) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);  // nobody reads: EPIPE (SIGPIPE ignored here)
  const auto old_pipe = signal(SIGPIPE, SIG_IGN);
  const std::string path = testsupport::make_temp_dir() + "/ro";
  testsupport::write_file(path, "");
  const int read_only = open(path.c_str(), O_RDONLY);
  const int full = open("/dev/full", O_WRONLY);
  struct Case {
    const char* name;
    int fd, error;
  } const cases[] = {
      {"a full disk", full, ENOSPC},
      {"a pipe without a reader", p[1], EPIPE},
      {"a descriptor not open for writing", read_only, EBADF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fd < 0) continue;
    errno = 0;
    EXPECT_FALSE(write_all(c.fd, pattern(100)));
    EXPECT_EQ(errno, c.error);
    EXPECT_EQ(velora::write_error_reason(errno), strerror(c.error));
    OutputBuffer out(c.fd, 8);
    EXPECT_TRUE(out.put("abc"));
    EXPECT_EQ(out.error(), 0);
    errno = 0;
    EXPECT_FALSE(out.flush());
    errno = 0;  // kept by the buffer, whatever errno does later
    EXPECT_EQ(out.error(), c.error);
  }
  EXPECT_EQ(velora::write_error_reason(0), "nothing written");
  signal(SIGPIPE, old_pipe);
  close(p[1]);
  close(read_only);
  if (full >= 0) close(full);
}

// One call on a buffer of 8 bytes, and what the file holds after it.
struct Step {
  enum Op { kPut, kPutChar, kWrite, kRoom, kFlush, kFlushAllBut } op;
  std::string text;  // put, write: the piece; room: written into room(text.size());
                     // flush all but: as many bytes are kept
  std::string file;
};

struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

const Scenario kScenarios[] = {
    {"pieces wait until the next one does not fit",
     {{Step::kPut, "abc", ""},
      {Step::kPut, "defgh", ""},  // exactly full
      {Step::kPut, "i", "abcdefgh"},
      {Step::kFlush, "", "abcdefghi"},
      {Step::kFlush, "", "abcdefghi"}}},
    {"a piece of the capacity or more goes out directly, after the bytes before it",
     {{Step::kPut, "ab", ""},
      {Step::kPut, "01234567", "ab01234567"},
      {Step::kPut, "x", "ab01234567"},
      {Step::kFlush, "", "ab01234567x"}}},
    {"room in the free part writes nothing",
     {{Step::kPut, "ab", ""}, {Step::kRoom, "cdefgh", ""}, {Step::kFlush, "", "abcdefgh"}}},
    {"room beyond the free part writes out first",
     {{Step::kPut, "abc", ""},
      {Step::kRoom, "defgh!", "abc"},
      {Step::kPut, "ij", "abc"},
      {Step::kFlush, "", "abcdefgh!ij"}}},
    {"room beyond the capacity grows the buffer",
     {{Step::kPut, "ab", ""},
      {Step::kRoom, "0123456789abcdefghij", "ab"},
      {Step::kFlush, "", "ab0123456789abcdefghij"}}},
    {"flushing all but the last bytes keeps them in front, to be changed",
     {{Step::kPut, "abcdef", ""},
      {Step::kFlushAllBut, "..", "abcd"},
      {Step::kPut, "ghijkl", "abcd"},  // "ef" and "ghijkl" fill the buffer
      {Step::kFlushAllBut, "........", "abcd"},
      {Step::kFlushAllBut, "", "abcdefghijkl"},
      {Step::kFlush, "", "abcdefghijkl"}}},
    {"a block written straight goes out at once, after the bytes before it",
     {{Step::kPut, "ab", ""},
      {Step::kWrite, "cde", "abcde"},
      {Step::kWrite, "", "abcde"},
      {Step::kPut, "f", "abcde"},
      {Step::kFlush, "", "abcdef"}}},
    {"a character into a full buffer writes it out first",
     {{Step::kPut, "abcdefg", ""},
      {Step::kPutChar, "h", ""},
      {Step::kPutChar, "i", "abcdefgh"},
      {Step::kFlush, "", "abcdefghi"}}},
    {"empty pieces and flushes of nothing",
     {{Step::kFlush, "", ""}, {Step::kPut, "", ""}, {Step::kRoom, "", ""},
      {Step::kFlush, "", ""}}},
};

TEST(OutputBuffer, WritesInOrderWhenFullOrFlushed) {
  for (const Scenario& s : kScenarios) {
    SCOPED_TRACE(s.name);
    const std::string path = testsupport::make_temp_dir() + "/out";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    {
      OutputBuffer out(fd, 8);
      for (const Step& step : s.steps) {
        SCOPED_TRACE(step.text);
        switch (step.op) {
          case Step::kPut:
            EXPECT_TRUE(out.put(step.text));
            break;
          case Step::kWrite:
            EXPECT_TRUE(out.write(step.text.data(), step.text.size()));
            EXPECT_EQ(out.size(), 0u);
            break;
          case Step::kPutChar:
            EXPECT_TRUE(out.put(step.text[0]));
            break;
          case Step::kRoom: {
            char* p = out.room(step.text.size());
            if (!step.text.empty()) std::memcpy(p, step.text.data(), step.text.size());
            out.commit(p + step.text.size());
            EXPECT_TRUE(out.ok());
            break;
          }
          case Step::kFlush:
            EXPECT_TRUE(out.flush());
            break;
          case Step::kFlushAllBut:
            EXPECT_TRUE(out.flush_all_but(step.text.size()));
            EXPECT_EQ(out.size(), step.text.size());
            break;
        }
        EXPECT_EQ(testsupport::read_file(path), step.file);
      }
    }
    close(fd);
  }
}

TEST(OutputBuffer, FailedWriteIsReportedFromThenOn) {
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  {
    OutputBuffer out(fd, 8);
    EXPECT_TRUE(out.put("abc"));  // only buffered
    EXPECT_FALSE(out.flush());
    EXPECT_FALSE(out.ok());
    EXPECT_FALSE(out.put("d"));
    char* p = out.room(4);
    std::memcpy(p, "efgh", 4);
    out.commit(p + 4);
    EXPECT_FALSE(out.ok());
    EXPECT_FALSE(out.flush());
  }
  {
    // A piece too large to buffer fails at once.
    OutputBuffer out(fd, 8);
    EXPECT_FALSE(out.put("0123456789"));
    EXPECT_FALSE(out.ok());
  }
  close(fd);
}

}  // namespace
