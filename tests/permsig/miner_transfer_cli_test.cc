// What permsig hands its miner and takes from it: the own miner gets
// permsig's threads (-t as resolved) in every run and writes the store's
// lists in its packed form; a miner of the plain interface gets the four
// arguments alone and writes text. Either way the whole output, the table
// of -o and the picture of -p are those of the one-at-a-time reference
// search with the four-argument miner, for every thread count.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cli_util.h"

using namespace permsig_cli;

namespace {

using permsig_cli::random_data;  // not the C library's struct random_data

// The threads permsig resolves -t to: at most the available cores.
std::string resolved_threads(int t) {
  cpu_set_t set;
  int cores = 1;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) cores = CPU_COUNT(&set);
  return std::to_string(t == 0 ? cores : std::min(t, cores));
}

std::vector<std::vector<std::string>> logged_calls(const std::string& log) {
  std::vector<std::vector<std::string>> calls;
  std::istringstream in(log);
  std::string line, w;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    calls.emplace_back();
    while (words >> w) calls.back().push_back(w);
  }
  return calls;
}

#ifdef REAL_MINER_PATH
TEST(PermsigMinerTransfer, WholeOutputAsTheReferenceAtEveryThreadCount) {
  struct Case {
    DataShape data;
    const char* J;
    const char* sigma;
  };
  const Case cases[] = {
      {{41, 40, 7, 0.35, 0.5}, "130", "1"},
      // Levels mined on demand, by the search's threads.
      {{42, 57, 8, 0.3, 0.2}, "65", "58"},
      {{43, 300, 12, 0.3, 0.4}, "200", "20"},
      // 4-byte packed indices.
      {{44, 40000, 6, 0.4, 0.3}, "64", "1"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> args = {"-o", "sig.tsv", "-p", "null.svg", c.J, "0.05", c.sigma,
                                           "labels.txt", "trans.dat", "tmp.out", "3"};
    Layout ref(STRICT_MINER_PATH);
    write_data(ref, random_data(c.data));
    const RunResult want = ref.run_build(SEQUENTIAL_PATH, "permsig_sequential", args);
    ASSERT_EQ(want.status, 0) << want.err;
    for (const std::string& miner : {std::string(REAL_MINER_PATH), std::string(STRICT_MINER_PATH)}) {
      Layout l(miner);
      write_data(l, random_data(c.data));
      for (const char* t : {"1", "3", "0"}) {
        std::vector<std::string> targs = {"-t", t};
        targs.insert(targs.end(), args.begin(), args.end());
        const RunResult r = l.run(targs);
        const std::string where = "data " + std::to_string(c.data.rng_seed) + ", " + miner + ", -t " + t;
        ASSERT_EQ(r.status, 0) << where << ": " << r.err;
        EXPECT_EQ(without_times(r.out), without_times(want.out)) << where;
        for (const char* file : {"sig.tsv", "null.svg"})
          EXPECT_EQ(read_file(l.work + "/" + file), read_file(ref.work + "/" + file)) << where << ": " << file;
      }
    }
  }
}
#endif

TEST(PermsigMinerTransfer, TheOwnMinerGetsTheThreadsAndThePackedForm) {
  for (int t : {3, 0}) {
    Layout l;
    l.write_nine();
    l.script_miner("echo \"$@\" >> args.log\nshift 2\nexec '" STANDIN_MINER_PATH "' \"$@\"",
                   Layout::Script::own_with_limit);
    // sigma_lamp 6: levels below it are mined on demand, then the listing.
    const RunResult r = l.run({"-t", std::to_string(t), "-o", "sig.tsv", "30", "1", "6", "labels.txt",
                               "trans.dat", "tmp.out", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto calls = logged_calls(read_file(l.work + "/args.log"));
    ASSERT_GE(calls.size(), 3u) << "-t " << t;
    for (size_t k = 0; k < calls.size(); k++) {
      const auto& call = calls[k];
      ASSERT_EQ(call.size(), 10u) << "-t " << t << ", run " << k;
      EXPECT_EQ(call[0], "-l");
      EXPECT_EQ(call[2] + " " + call[3], "-t " + resolved_threads(t));
      EXPECT_EQ(call[4] + " " + call[5], k + 1 < calls.size() ? "-f packed" : "-f both") << "run " << k;
      EXPECT_EQ(call[8] + " " + call[9], "tmp.out trans.dat");
    }
  }
}

TEST(PermsigMinerTransfer, AMinerOfThePlainInterfaceGetsTheFourArgumentsAlone) {
  Layout l;
  l.write_nine();
  l.script_miner("echo \"$@\" >> args.log\nexec '" STRICT_MINER_PATH "' \"$@\"");
  const RunResult r = l.run({"-t", "3", "-o", "sig.tsv", "30", "1", "6", "labels.txt", "trans.dat", "tmp.out", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto calls = logged_calls(read_file(l.work + "/args.log"));
  ASSERT_GE(calls.size(), 3u);
  for (const auto& call : calls) {
    ASSERT_EQ(call.size(), 4u);
    EXPECT_EQ(call[2] + " " + call[3], "tmp.out trans.dat");
  }
}

}  // namespace
