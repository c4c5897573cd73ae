// The batch search against the one-permutation-at-a-time search it
// replaces (permsig_sequential): the whole standard output, time and
// memory figures masked, must be the same for every batch size boundary
// and thread count, on random data sets with odd and even N, tied
// p-values and levels that are mined late.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_util.h"

using namespace permsig_cli;

namespace {

using permsig_cli::random_data;  // not the C library's struct random_data

void expect_same_as_sequential(const std::string& miner) {
  const std::vector<DataShape> cases = {
      // Few items: many closed itemsets share a support, p-values tie.
      {31, 20, 4, 0.5, 0.5},
      {32, 21, 5, 0.5, 0.3},
      {33, 40, 7, 0.35, 0.5},
      {34, 57, 8, 0.3, 0.2},
  };
  const std::vector<int> Js = {1, 63, 64, 65, 130};
  int run = 0;
  for (const auto& c : cases) {
    Layout l(miner);
    write_data(l, random_data(c));
    // sigma_lamp above N: every level is mined on demand.
    for (int sigma : {1, c.n_trans / 2, c.n_trans + 1}) {
      const int J = Js[(size_t)(run % (int)Js.size())];
      const std::string seed = std::to_string(run * 7919 - 300);
      run++;
      std::vector<std::string> args = {std::to_string(J), "0.05", std::to_string(sigma), "labels.txt",
                                       "trans.dat",       "tmp.out", seed};
      RunResult ref = l.run_build(SEQUENTIAL_PATH, "permsig_sequential", args);
      ASSERT_EQ(ref.status, 0) << ref.err;
      for (const char* threads : {"1", "2", "7"}) {
        std::vector<std::string> targs = {"-t", threads};
        targs.insert(targs.end(), args.begin(), args.end());
        RunResult r = l.run(targs);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(without_times(r.out), without_times(ref.out))
            << "data " << c.rng_seed << ", J " << J << ", sigma_lamp " << sigma << ", -t " << threads;
      }
    }
  }
}

TEST(PermsigBatchSearch, SameOutputAsTheSequentialSearchWithTheStandInMiner) {
  expect_same_as_sequential(STANDIN_MINER_PATH);
}

// A miner of the plain interface, mining ahead from the search's threads.
TEST(PermsigBatchSearch, SameOutputAsTheSequentialSearchWithAPlainMiner) {
  expect_same_as_sequential(STRICT_MINER_PATH);
}

#ifdef REAL_MINER_PATH
TEST(PermsigBatchSearch, SameOutputAsTheSequentialSearchWithTheProjectMiner) {
  expect_same_as_sequential(REAL_MINER_PATH);
}
#endif

TEST(PermsigBatchSearch, ThreadOption) {
  Layout l;
  l.write("trans.dat", kTrans9);
  l.write("labels.txt", kLabels9);
  RunResult one = l.run({"-t", "1", "70", "0.5", "1", "labels.txt", "trans.dat", "tmp.out", "0"});
  ASSERT_EQ(one.status, 0) << one.err;
  // 0: every core; a negative sigma_lamp after the option stays positional.
  RunResult all = l.run({"-t", "0", "70", "0.5", "1", "labels.txt", "trans.dat", "tmp.out", "0"});
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(without_times(all.out), without_times(one.out));
  RunResult neg = l.run({"-t", "3", "70", "0.5", "-2", "labels.txt", "trans.dat", "tmp.out", "0"});
  ASSERT_EQ(neg.status, 0) << neg.err;
  for (const char* bad : {"-1", "x", "4097", "1.5", ""}) {
    RunResult r = l.run({"-t", bad, "70", "0.5", "1", "labels.txt", "trans.dat", "tmp.out", "0"});
    EXPECT_EQ(r.status, 1) << bad;
    EXPECT_EQ(r.err, std::string("Error in function main: -t must be a whole number of threads from 0 (every "
                                 "core) to 4096, got '") + bad + "'\n");
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
