// The pattern store: levels loaded from a miner once each, the tables'
// invariants after every load, and the counters and lines it prints.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "labels.h"
#include "patterns.h"
#include "run_program.h"
#include "temp_file.h"
#include "test_util.h"

using namespace permsig;

using permsig_test::capture_stdout;

namespace {

namespace fs = std::filesystem;
using Lists = std::vector<std::vector<int>>;

// Runs in <tmp>/work, where the store finds the miner at
// ../permsig_brindle_cache/fim_closed: a script that logs its arguments and
// writes, for N = 9, two lists of support 4 and one of support 6 when asked
// for 4..9, one list of support 2 when asked for 2, and nothing otherwise.
class PatternStore : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testsupport::make_temp_dir();
    fs::create_directories(root + "/work");
    fs::create_directories(root + "/permsig_brindle_cache");
    std::string miner = root + "/permsig_brindle_cache/fim_closed";
    testsupport::write_file(miner,
                            "#!/bin/sh\n"
                            "[ \"$1\" = -l ] && shift 2\n"
                            "echo \"$@\" >> calls.log\n"
                            "case \"$1 $2\" in\n"
                            "  '4 9') printf '0,1,2,3\\n4,5,6,7\\n0,1,2,3,4,5\\n' > \"$3\" ;;\n"
                            "  '2 2') printf '8,1\\n' > \"$3\" ;;\n"
                            "  *) : > \"$3\" ;;\n"
                            "esac\n");
    chmod(miner.c_str(), 0755);
    old_cwd = fs::current_path();
    fs::current_path(root + "/work");
    N = 9;
    reserve_temp_file("tmp.out");
    init_frequent_patterns("tmp.out", "trans.dat");
  }
  void TearDown() override {
    end_frequent_patterns();
    release_temp_file();
    EXPECT_FALSE(fs::exists("tmp.out"));
    EXPECT_EQ(trans_per_frq, nullptr);
    EXPECT_EQ(frq_cnt, nullptr);
    EXPECT_EQ(frq_queried_lcm, nullptr);
    fs::current_path(old_cwd);
  }

  // Checks the invariants of the store against the levels that should be
  // queried, and returns the lists of every support.
  std::vector<Lists> check_store(const std::vector<int>& queried) {
    std::vector<Lists> lists(N + 1);
    int64_t n_lists = 0, n_indices = 0;
    for (int s = 0; s <= N; s++) {
      bool q = std::find(queried.begin(), queried.end(), s) != queried.end();
      EXPECT_EQ(frq_queried_lcm[s], q ? 1 : 0) << "support " << s;
      EXPECT_EQ(trans_per_frq[s] != nullptr, q && frq_cnt[s] >= 1) << "support " << s;
      if (!q) {
        EXPECT_EQ(frq_cnt[s], 0) << "support " << s;
        continue;
      }
      if (!trans_per_frq[s]) continue;
      for (int k = 0; k < frq_cnt[s]; k++) {
        EXPECT_EQ(trans_per_frq[s][k], trans_per_frq[s][0] + k * s);
        lists[s].emplace_back(trans_per_frq[s][k], trans_per_frq[s][k] + s);
      }
      n_lists += frq_cnt[s];
      n_indices += (int64_t)s * frq_cnt[s];
    }
    EXPECT_EQ(n_itemsets_in_memory, n_lists);
    EXPECT_EQ(n_transactions_in_memory, n_indices);
    EXPECT_EQ(fs::file_size("tmp.out"), 0u) << "the miner's file is emptied after reading";
    return lists;
  }

  std::string root;
  fs::path old_cwd;
};

TEST_F(PatternStore, LevelsLoadedOnceWithTheirListsAndCounters) {
  EXPECT_EQ(capture_stdout([] { load_patterns_first(4); }),
            "Load all patterns with support >= 4\n"
            "4, 9\n"
            "Number of transaction lists in memory so far: 3\n"
            "Number of transactions in memory so far: 14\n"
            "Finished loading patterns!\n");
  std::vector<Lists> lists = check_store({4, 5, 6, 7, 8, 9});
  EXPECT_EQ(lists[4], (Lists{{0, 1, 2, 3}, {4, 5, 6, 7}}));
  EXPECT_EQ(lists[6], (Lists{{0, 1, 2, 3, 4, 5}}));

  EXPECT_EQ(capture_stdout([] { load_patterns(2); }),
            "Loading patterns with support = 2\n"
            "Number of transaction lists in memory so far: 4\n"
            "Number of transactions in memory so far: 16\n"
            "Finished loading patterns!\n");
  lists = check_store({2, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(lists[2], (Lists{{8, 1}}));
  EXPECT_EQ(lists[4].size(), 2u) << "an earlier level is left as it was";

  // A level without patterns is queried all the same, and holds no lists.
  capture_stdout([] { load_patterns(3); });
  check_store({2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(testsupport::read_file("calls.log"),
            "4 9 tmp.out trans.dat\n2 2 tmp.out trans.dat\n3 3 tmp.out trans.dat\n");
}

TEST_F(PatternStore, FirstLoadAboveNRunsNoMiner) {
  EXPECT_EQ(capture_stdout([] { load_patterns_first(10); }),
            "Load all patterns with support >= 10\n"
            "10, 9\n"
            "Number of transaction lists in memory so far: 0\n"
            "Number of transactions in memory so far: 0\n"
            "Finished loading patterns!\n");
  check_store({});
  EXPECT_FALSE(fs::exists("calls.log"));
}

}  // namespace
