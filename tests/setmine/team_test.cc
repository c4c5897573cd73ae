// The team of threads: every job runs once, on a worker of the team; a job
// that throws stops the jobs not yet taken and its exception (the lowest
// job's when several throw) reaches the caller, after which the team runs
// the next loop as before; a team of one runs on the caller alone.
#include "team.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"

namespace setmine {
namespace {

TEST(Team, EveryJobOnceOnAWorkerOfTheTeam) {
  for (unsigned size : {1u, 2u, 7u}) {
    SCOPED_TRACE(size);
    Team team(size);
    EXPECT_EQ(team.size(), size);
    for (size_t n : {size_t{0}, size_t{1}, size_t{5}, size_t{1000}}) {
      std::vector<std::atomic<int>> runs(n);
      std::atomic<bool> bad_worker{false};
      team.run(n, [&](size_t job, unsigned worker) {
        runs[job].fetch_add(1);
        if (worker >= size) bad_worker = true;
      });
      for (size_t i = 0; i < n; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
      EXPECT_FALSE(bad_worker.load());
    }
  }
}

TEST(Team, AJobThatThrowsStopsTheLoopAndReachesTheCaller) {
  Team team(4);
  for (int round = 0; round < 20; ++round) {
    std::atomic<size_t> ran{0};
    try {
      team.run(100000, [&](size_t job, unsigned) {
        ran.fetch_add(1);
        if (job == 10 || job == 500) throw std::runtime_error("job " + std::to_string(job));
      });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      // Jobs are taken in order: job 10 always runs, and it is the lowest
      // that throws.
      EXPECT_STREQ(e.what(), "job 10");
    }
    EXPECT_LT(ran.load(), size_t{100000});
    // The next loop runs every job.
    std::atomic<size_t> after{0};
    team.run(64, [&](size_t, unsigned) { after.fetch_add(1); });
    EXPECT_EQ(after.load(), 64u);
  }
}

TEST(Team, ThreadCountIsCappedAtTheCores) {
  const unsigned cores = cli::available_cores();
  EXPECT_GE(cores, 1u);
  EXPECT_EQ(cli::thread_count(0), cores);
  EXPECT_EQ(cli::thread_count(1), 1u);
  EXPECT_EQ(cli::thread_count(cores), cores);
  EXPECT_EQ(cli::thread_count(4096), cores);
}

}  // namespace
}  // namespace setmine
