// The batch search against the one-permutation-at-a-time search it
// replaces (permsig_sequential): the whole standard output, time and
// memory figures masked, must be the same for every batch size boundary
// and thread count, on random data sets with odd and even N, tied
// p-values and levels that are mined late.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli_util.h"

using namespace permsig_cli;

namespace {

using permsig_cli::random_data;  // not the C library's struct random_data

// The first line where two outputs differ, for a readable failure.
std::string first_difference(const std::string& a, const std::string& b) {
  std::istringstream ia(a), ib(b);
  std::string la, lb;
  for (int n = 1;; n++) {
    const bool more_a = (bool)std::getline(ia, la), more_b = (bool)std::getline(ib, lb);
    if (!more_a && !more_b) return "none";
    if (!more_a || !more_b || la != lb)
      return "line " + std::to_string(n) + ": \"" + (more_a ? la : "<end>") + "\" vs \"" +
             (more_b ? lb : "<end>") + "\"";
  }
}

// Runs the sequential search with `args`, then permsig with each of the
// thread counts, and expects the same output, time figures masked.
void expect_same_at_threads(Layout& l, const std::vector<std::string>& args,
                            const std::vector<const char*>& thread_counts, const std::string& what) {
  RunResult ref = l.run_build(SEQUENTIAL_PATH, "permsig_sequential", args);
  ASSERT_EQ(ref.status, 0) << ref.err;
  for (const char* threads : thread_counts) {
    std::vector<std::string> targs = {"-t", threads};
    targs.insert(targs.end(), args.begin(), args.end());
    RunResult r = l.run(targs);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string got = without_times(r.out), want = without_times(ref.out);
    EXPECT_TRUE(got == want) << what << ", -t " << threads << ", first difference at "
                             << first_difference(got, want);
  }
}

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
      expect_same_at_threads(l, args, {"1", "2", "7"},
                             "data " + std::to_string(c.rng_seed) + ", J " + std::to_string(J) +
                                 ", sigma_lamp " + std::to_string(sigma));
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

// Up to 65536 transactions the search counts over 16-bit copies of the
// lists, beyond over the store's ints: both sides of the bound, with lists
// short enough for byte sums (sparse) and lists of thousands (dense).
TEST(PermsigBatchSearch, SameOutputAsTheSequentialSearchAroundTheSixteenBitBound) {
  const std::vector<DataShape> cases = {
      {11, 65536, 5, 0.5, 0.3},
      {12, 65537, 5, 0.5, 0.3},
      {13, 65536, 9, 0.03, 0.4},
      {14, 65537, 9, 0.03, 0.4},
  };
  for (const auto& c : cases) {
    Layout l(STANDIN_MINER_PATH);
    write_data(l, random_data(c));
    // Copies are made with at least two batches per thread.
    const std::vector<std::string> args = {"193", "0.05", "1", "labels.txt", "trans.dat", "tmp.out", "5"};
    RunResult ref = l.run_build(SEQUENTIAL_PATH, "permsig_sequential", args);
    ASSERT_EQ(ref.status, 0) << ref.err;
    for (const char* threads : {"1", "2"}) {
      std::vector<std::string> targs = {"-t", threads};
      targs.insert(targs.end(), args.begin(), args.end());
      RunResult r = l.run(targs);
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string got = without_times(r.out), want = without_times(ref.out);
      EXPECT_TRUE(got == want) << "N " << c.n_trans << ", density " << c.density << ", -t " << threads
                               << ", first difference at " << first_difference(got, want);
    }
  }
}

// With more batches than threads a pass walks two batches at once, over
// rows of both: pairs of full batches, a full one with the last, partial
// one, and a last batch left alone in a pass, on dense and sparse data,
// with levels mined from the start and on demand.
TEST(PermsigBatchSearch, SameOutputAsTheSequentialSearchInPassesOfTwoBatches) {
  struct Case {
    DataShape data;
    int sigma;
  };
  const std::vector<Case> cases = {
      {{41, 300, 12, 0.45, 0.4}, 1},   // dense: long lists, wide counts
      {{42, 600, 40, 0.04, 0.3}, 1},   // sparse: short lists, byte sums
      {{43, 90, 8, 0.3, 0.5}, 91},     // every level mined on demand
      {{44, 500, 20, 0.15, 0.2}, 12},  // mined ahead from the threads
  };
  // J = 129: three batches (the last of one lane); 300: five, the last of 44.
  const std::vector<std::pair<int, const char*>> runs = {
      {128, "1"}, {129, "1"}, {129, "2"}, {300, "2"}, {300, "4"}};
  for (const Case& c : cases) {
    Layout l(STANDIN_MINER_PATH);
    write_data(l, random_data(c.data));
    for (const auto& [J, threads] : runs) {
      const std::vector<std::string> args = {std::to_string(J), "0.05", std::to_string(c.sigma),
                                             "labels.txt", "trans.dat", "tmp.out", "17"};
      RunResult ref = l.run_build(SEQUENTIAL_PATH, "permsig_sequential", args);
      ASSERT_EQ(ref.status, 0) << ref.err;
      std::vector<std::string> targs = {"-t", threads};
      targs.insert(targs.end(), args.begin(), args.end());
      RunResult r = l.run(targs);
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string got = without_times(r.out), want = without_times(ref.out);
      EXPECT_TRUE(got == want) << "data " << c.data.rng_seed << ", J " << J << ", -t " << threads
                               << ", first difference at " << first_difference(got, want);
    }
  }
}

// The 16-bit copies fit in what -m leaves the store, or are not made: with
// no room, room for some supports and room for all, the output is the same.
TEST(PermsigBatchSearch, SameOutputWhenTheMemoryLimitLeavesNoRoomForCopies) {
  for (const DataShape& c : {DataShape{33, 40, 7, 0.35, 0.5}, DataShape{13, 3000, 9, 0.1, 0.4}}) {
    Layout l(STANDIN_MINER_PATH);
    write_data(l, random_data(c));
    const std::vector<std::string> args = {"257", "0.05", "1", "labels.txt", "trans.dat", "tmp.out", "3"};
    RunResult ref = l.run_build(SEQUENTIAL_PATH, "permsig_sequential", args);
    ASSERT_EQ(ref.status, 0) << ref.err;
    // sigma_lamp 1 loads the whole store at once: -m 0 names its size.
    std::vector<std::string> zero = {"-m", "0"};
    zero.insert(zero.end(), args.begin(), args.end());
    RunResult refused = l.run(zero);
    long long store = 0;
    const size_t at = refused.err.find(" need ");
    ASSERT_NE(at, std::string::npos) << refused.err;
    ASSERT_EQ(sscanf(refused.err.c_str() + at, " need %lld bytes", &store), 1) << refused.err;
    for (long long limit : {store, store + store / 8, 2 * store}) {
      for (const char* threads : {"1", "2"}) {
        std::vector<std::string> targs = {"-t", threads, "-m", std::to_string(limit)};
        targs.insert(targs.end(), args.begin(), args.end());
        RunResult r = l.run(targs);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string got = without_times(r.out), want = without_times(ref.out);
        EXPECT_TRUE(got == want) << "N " << c.n_trans << ", -m " << limit << " of " << store << ", -t "
                                 << threads << ", first difference at " << first_difference(got, want);
      }
    }
  }
}

// With fewer batches than threads the other threads scan parts of a
// support's lists: one and two batches on up to eight threads, over
// supports of hundreds and thousands of lists, dense and sparse.
TEST(PermsigBatchSearch, SameOutputAsTheSequentialSearchWhenIdleThreadsShareTheLists) {
  const std::vector<DataShape> cases = {
      {71, 1200, 14, 0.7, 0.4},  // dense
      {72, 600, 24, 0.35, 0.3},  // sparse
  };
  for (const DataShape& c : cases) {
#ifdef REAL_MINER_PATH
    Layout l(REAL_MINER_PATH);
#else
    Layout l(STANDIN_MINER_PATH);
#endif
    write_data(l, random_data(c));
    for (int J : {64, 100}) {
      const std::vector<std::string> args = {std::to_string(J), "0.05", "1", "labels.txt",
                                             "trans.dat", "tmp.out", "23"};
      expect_same_at_threads(l, args, {"2", "4", "8"},
                             "data " + std::to_string(c.rng_seed) + ", J " + std::to_string(J));
    }
  }
}

TEST(PermsigBatchSearch, ThreadOption) {
  Layout l;
  l.write_nine();
  RunResult one = l.run({"-t", "1", "70", "0.5", "1", "labels.txt", "trans.dat", "tmp.out", "0"});
  ASSERT_EQ(one.status, 0) << one.err;
  // 0: every core; a negative sigma_lamp after the option stays positional.
  RunResult all = l.run({"-t", "0", "70", "0.5", "1", "labels.txt", "trans.dat", "tmp.out", "0"});
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(without_times(all.out), without_times(one.out));
  RunResult neg = l.run({"-t", "3", "70", "0.5", "-2", "labels.txt", "trans.dat", "tmp.out", "0"});
  ASSERT_EQ(neg.status, 0) << neg.err;
  // The refused thread counts are rows of cli_test.cc's table of bad numbers.
}

// The four time lines of every permutation: Total, Mining, File I/O and
// Time computing cell-counts and P-values, as printed; lines that print a
// sign (-0.000000 too) go to `negative`.
std::vector<std::vector<double>> permutation_times(const std::string& out, std::vector<std::string>* negative) {
  std::vector<std::vector<double>> times;
  std::istringstream in(out);
  std::string line;
  const char* const names[] = {"Total time elapsed", "Mining time", "File I/O time",
                               "Time computing cell-counts and P-values"};
  while (std::getline(in, line)) {
    for (int f = 0; f < 4; f++) {
      const std::string start = std::string(names[f]) + " in permutation ";
      if (line.rfind(start, 0) != 0) continue;
      int j;
      double v;
      EXPECT_EQ(sscanf(line.c_str() + start.size(), "%d: %lf (s).", &j, &v), 2) << line;
      if (f == 0) times.emplace_back();
      if (times.empty()) continue;
      times.back().push_back(v);
      if (line.find(": -") != std::string::npos) negative->push_back(line);
    }
  }
  return times;
}

TEST(PermsigBatchSearch, TimeFiguresOfAPermutationAreNotNegativeAndAddUp) {
  // The search's first miner run gives lines padded with blanks, 12 MB of
  // them: its reading, split across the three reader threads, costs far
  // more CPU time than the batch's own thread spends on it and on its
  // walks. The figures must count the readers' time in the batch's.
  Layout l;
  l.write_nine();
  l.script_miner("if [ -e padded.done ] || [ \"$2\" -lt 1 ]; then : > \"$3\"; exit 0; fi\n"
                 ": > padded.done\n"
                 "s=$1; [ \"$s\" -lt 1 ] && s=1\n"
                 "line=0; i=1; while [ $i -lt $s ]; do line=\"$line,$i\"; i=$((i + 1)); done\n"
                 "yes \"$line$(printf '%1000s' '')\" | head -n 12000 > \"$3\"");
  // sigma_lamp above N: the first load runs no miner, the search does.
  RunResult r = l.run({"-t", "3", "64", "0.05", "10", "labels.txt", "trans.dat", "tmp.out", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(fs::exists(l.work + "/padded.done"));
  std::vector<std::string> negative;
  const std::vector<std::vector<double>> times = permutation_times(r.out, &negative);
  EXPECT_EQ(negative.size(), 0u) << (negative.empty() ? "" : negative.front()) << " (and " << negative.size() - 1 << " more)";
  ASSERT_EQ(times.size(), 64u);
  for (size_t j = 0; j < times.size(); j++) {
    ASSERT_EQ(times[j].size(), 4u) << j;
    // Total = mining + file I/O + computing, each rounded to 1e-6.
    EXPECT_NEAR(times[j][0], times[j][1] + times[j][2] + times[j][3], 2.5e-6) << "permutation " << j;
  }
  EXPECT_GT(times[0][2], 0) << "the reading was not timed";
  EXPECT_EQ(line_with(r.out, "\t Time computing cell-counts and P-values: -"),
            "<no line starting with '\t Time computing cell-counts and P-values: -'>");
}

}  // namespace
