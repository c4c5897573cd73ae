// -q: the output of a run is that of the same run without it, less the
// five report lines of every permutation, and nothing else: every loading
// line (those of levels mined during the search too), the seed block, the
// results, the -o and -p lines and the profile stay, for every -t.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_util.h"

using namespace permsig_cli;

namespace {

using permsig_cli::random_data;  // not the C library's struct random_data

size_t count_lines_starting(const std::string& out, const std::string& start) {
  size_t n = 0;
  for (size_t at = out.find(start); at != std::string::npos; at = out.find(start, at + 1))
    if (at == 0 || out[at - 1] == '\n') n++;
  return n;
}

TEST(PermsigQuiet, LeavesOutThePermutationLinesAndNothingElse) {
  struct Case {
    DataShape data;
    int J;
    int sigma;                       // above N: every level is mined during the search
    std::vector<std::string> options;  // -q goes among them, first or last
  };
  const std::vector<Case> cases = {
      {{31, 20, 4, 0.5, 0.5}, 130, 1, {"-t", "1"}},
      {{34, 57, 8, 0.3, 0.2}, 130, 58, {"-t", "4"}},
      {{33, 40, 7, 0.35, 0.5}, 65, 41, {"-t", "1", "-o", "sig.tsv", "-p", "null.svg"}},
      {{32, 21, 5, 0.5, 0.3}, 200, 3, {"-o", "sig.tsv", "-t", "4"}},
  };
  for (const Case& c : cases) {
    Layout l;
    write_data(l, random_data(c.data));
    const std::vector<std::string> rest = {std::to_string(c.J), "0.05", std::to_string(c.sigma), "labels.txt",
                                           "trans.dat", "tmp.out", "7"};
    std::vector<std::string> normal_args = c.options;
    normal_args.insert(normal_args.end(), rest.begin(), rest.end());
    const std::string where = "data " + std::to_string(c.data.rng_seed);
    RunResult normal = l.run(normal_args);
    ASSERT_EQ(normal.status, 0) << where << ": " << normal.err;
    const std::string table = read_file(l.work + "/sig.tsv");
    const std::string picture = read_file(l.work + "/null.svg");
    for (bool first : {true, false}) {
      std::vector<std::string> quiet_args = c.options;
      quiet_args.insert(first ? quiet_args.begin() : quiet_args.end(), "-q");
      quiet_args.insert(quiet_args.end(), rest.begin(), rest.end());
      RunResult quiet = l.run(quiet_args);
      ASSERT_EQ(quiet.status, 0) << where << ": " << quiet.err;
      EXPECT_EQ(quiet.err, "") << where;
      size_t dropped = 0;
      const std::string expected = without_permutation_lines(normal.out, &dropped);
      EXPECT_EQ(dropped, 5u * (size_t)c.J) << where;
      // Every other line, in its place; only the time and memory figures
      // may differ between two runs.
      EXPECT_EQ(with_times_masked(quiet.out), with_times_masked(expected)) << where;
      EXPECT_EQ(count_lines_starting(quiet.out, "Permutation="), 0u) << where;
      if (c.sigma > c.data.n_trans) {
        EXPECT_GT(count_lines_starting(quiet.out, "Loading patterns with support = "), 0u) << where;
      }
      EXPECT_EQ(read_file(l.work + "/sig.tsv"), table) << where;
      EXPECT_EQ(read_file(l.work + "/null.svg"), picture) << where;
    }
  }
}

}  // namespace
