// permsig out of memory: run under an address-space limit that a small run
// fits in, on data whose tables cannot fit, it ends with the allocation
// message of the table that failed, status 1 and no report.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli_util.h"

using namespace permsig_cli;

namespace {

// Room for permsig itself and the small tables of the control run, far
// below the first table of the large cases.
constexpr uint64_t kLimit = 32u << 20;

TEST(PermsigOutOfMemory, FailedAllocationEndsTheRunWithItsMessage) {
  if (!testsupport::address_limits_work()) GTEST_SKIP() << "no address-space limit here";
  struct Case {
    const char* what;
    std::string labels;  // the labels file
    std::string trans;   // the transactions file, as many lines as labels
    std::string miner;   // script body of the miner; empty: the stand-in
    std::string err;
    std::string out;
  };
  const std::vector<Case> cases = {
      // 4M labels: the label arrays fit, the log-factorial table of
      // 8 (N + 1) bytes alone exceeds the limit.
      {"labels", std::string(3 << 20, '0') + std::string(1 << 20, '1'), std::string(4 << 20, '\n'), "",
       "Error in function loggamma_init: couldn't allocate memory for array loggamma\n",
       "Initialising...\n"},
      // 4M lines of support 1: their pointer array alone exceeds the limit.
      {"patterns", kLabels9, kTrans9, "yes 0 2>/dev/null | head -n 4194304 > \"$3\"",
       "Error in function allocate_space_next_read: couldn't allocate memory for array trans_per_frq[1]\n",
       "Initialising...\nDone!\nLoad all patterns with support >= 1\n1, 9\n"},
  };
  const std::vector<std::string> args = {"2", "0.05", "1", "labels.txt", "trans.dat", "tmp.out", "0"};
  {
    // The limit itself leaves room for a run on small data.
    Layout l;
    l.write_nine();
    RunResult small = l.run_with_memory_limit(kLimit, args);
    ASSERT_EQ(small.status, 0) << small.err;
    ASSERT_NE(small.out.find("\nCODE PROFILING\n"), std::string::npos) << small.out;
  }
  for (const auto& c : cases) {
    Layout l;
    l.write("trans.dat", c.trans);
    l.write("labels.txt", c.labels);
    if (!c.miner.empty()) l.script_miner(c.miner);
    RunResult r = l.run_with_memory_limit(kLimit, args);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_FALSE(r.signaled) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
  }
}

}  // namespace
