// Reading the miner's output file into the pattern store, in two passes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "labels.h"
#include "miner_output.h"
#include "patterns.h"
#include "run_program.h"

using namespace permsig;

namespace {

using Lists = std::vector<std::vector<int>>;

std::string output_file(const std::string& content) {
  return testsupport::write_temp_file(content, "out");
}

// Loads `content` into a fresh store for N transactions and returns the
// lists of every support.
std::vector<Lists> load(int n_trans, const std::string& content, int lo = 0, int hi = -1) {
  N = n_trans;
  init_frequent_patterns("unused.tmp", "unused.dat");
  std::string path = output_file(content);
  allocate_space_next_read(path.c_str(), lo, hi < 0 ? n_trans : hi);
  load_transactions(path.c_str());
  std::vector<Lists> by_support(n_trans + 1);
  for (int s = 0; s <= n_trans; s++) {
    EXPECT_EQ(trans_per_frq[s] != nullptr, frq_cnt[s] > 0) << s;
    for (int k = 0; k < frq_cnt[s]; k++) {
      // Lists of one support lie back to back in one block.
      EXPECT_EQ(trans_per_frq[s][k], trans_per_frq[s][0] + k * s);
      by_support[s].emplace_back(trans_per_frq[s][k], trans_per_frq[s][k] + s);
    }
  }
  end_frequent_patterns();
  return by_support;
}

TEST(MinerOutput, FieldRules) {
  struct Case {
    const char* what;
    std::string content;
    int support;
    Lists lists;
  };
  const std::vector<Case> cases = {
      {"plain line", "3,5,8\n", 3, {{3, 5, 8}}},
      {"blanks and carriage return", "3, 5, 8\r\n", 3, {{3, 5, 8}}},
      {"single field", "7\n", 1, {{7}}},
      {"skipped bytes inside a number", "1 2,x3\n", 2, {{12, 3}}},
      {"empty line is index 0", "\n", 1, {{0}}},
      {"empty field is index 0", "4,,9\n", 3, {{4, 0, 9}}},
      {"order kept, last line without end ignored", "9,1\n2,4\n5,6,7", 2, {{9, 1}, {2, 4}}},
      // Not a line, so neither its 25 fields, its repeated index nor its
      // index beyond N is an error.
      {"last line without end that breaks every rule", "2,4\n7,7,99999999999" + std::string(22, ','), 2, {{2, 4}}},
      {"an index may recur on the next line", "1,2\n2,1\n", 2, {{1, 2}, {2, 1}}},
  };
  for (const auto& c : cases) {
    auto got = load(20, c.content);
    for (int s = 0; s <= 20; s++)
      EXPECT_EQ(got[s], s == c.support ? c.lists : Lists{}) << c.what << ", support " << s;
  }
}

TEST(MinerOutput, LinesAcrossReadBlocksAndSeveralSupports) {
  // Enough lines that several fall across the 524288-byte block boundary.
  std::string content;
  Lists want2, want3;
  for (int k = 0; content.size() < 1200000; k++) {
    if (k % 3 == 0) {
      want3.push_back({k % 97, (k + 1) % 97, (k + 2) % 97});
      content += std::to_string(k % 97) + ", " + std::to_string((k + 1) % 97) + "," +
                 std::to_string((k + 2) % 97) + "\n";
    } else {
      want2.push_back({k % 89, 90 + k % 7});
      content += std::to_string(k % 89) + "," + std::to_string(90 + k % 7) + "\r\n";
    }
  }
  auto got = load(97, content);
  EXPECT_EQ(got[2], want2);
  EXPECT_EQ(got[3], want3);
  EXPECT_EQ(got[1], Lists{});
}

// A miner output of more than 8 MB, lines of supports 1 to 6 over N = 1000,
// with blanks, carriage returns and a last line without its end.
std::string large_output() {
  std::string content;
  for (int k = 0; content.size() < (9u << 20); k++) {
    const int support = 1 + k % 6;
    for (int f = 0; f < support; f++) {
      if (f) content += k % 11 == 0 ? ", " : ",";
      content += std::to_string((k * 7 + f * 131) % 1000);
    }
    content += k % 13 == 0 ? "\r\n" : "\n";
  }
  return content + "1,2,3";
}

TEST(MinerOutput, SeveralReadersFillTheSameLists) {
  const std::string content = large_output();
  reader_threads = 1;
  auto one = load(1000, content);
  for (int threads : {2, 3, 8}) {
    reader_threads = threads;
    auto several = load(1000, content);
    EXPECT_EQ(several, one) << threads << " readers";
  }
  reader_threads = 1;
  EXPECT_GT(one[6].size(), 10000u);
}

// Sizes the store from `counted` and fills it from `read` on four reader
// threads (N = 1000), then exits with status 0: a death test's body.
void read_with_four_readers(const std::string& counted, const std::string& read) {
  reader_threads = 4;
  N = 1000;
  init_frequent_patterns("unused.tmp", "unused.dat");
  allocate_space_next_read(counted.c_str(), 0, 1000);
  load_transactions(read.c_str());
  exit(0);
}

TEST(MinerOutputDeathTest, SeveralReadersRefuseWhatOneRefuses) {
  // A repeated index near the end of the file, in the last reader's part;
  // and a line that changes support between the two passes.
  const std::string content = large_output();
  std::string bad = content;
  bad.insert(bad.rfind('\n', bad.size() - 100) + 1, "5,5\n");
  std::string path = output_file(bad);
  std::string moved = content;
  const size_t at = moved.find('\n', moved.size() / 2);
  std::string first = output_file(content), second = output_file(moved.insert(at, ",1"));
  for (const auto& [counted, read] : {std::pair{path, path}, std::pair{first, second}}) {
    EXPECT_EXIT(read_with_four_readers(counted, read), testing::ExitedWithCode(1),
                testing::HasSubstr("Error in function load_transactions while reading the file"))
        << read;
  }
}

TEST(MinerOutputDeathTest, ReadersThatAllRefuseGiveOneLine) {
  // Every line of every reader's stretch names a transaction beyond N, so
  // the four readers fail at the same moment: the first one speaks, once.
  std::string path = output_file(testsupport::repeat("1,2,1000\n", 1100000));
  for (int run = 0; run < 20; run++) {
    EXPECT_EXIT(read_with_four_readers(path, path), testing::ExitedWithCode(1),
        testing::StrEq("Error in function load_transactions while reading the file " + path + "\n"))
        << "run " << run;
    if (HasFailure()) break;
  }
}

TEST(MinerOutputDeathTest, BrokenMinerOutputIsAnError) {
  struct Case {
    const char* what;
    std::string content;
    int lo, hi;
    const char* fn;
  };
  const std::vector<Case> cases = {
      {"more fields than transactions", "0,1,2,3,4,5\n", 1, 5, "allocate_space_next_read"},
      {"support above the requested range", "0,1,2\n", 1, 2, "allocate_space_next_read"},
      {"support below the requested range", "0,1\n", 3, 3, "allocate_space_next_read"},
      {"index equal to N", "1,5\n", 1, 5, "load_transactions"},
      {"index beyond 32 bits", "1,99999999999\n", 1, 5, "load_transactions"},
      {"index wrapping to a small 32-bit value", "4294967298\n", 1, 5, "load_transactions"},
      // A repeated index would count one label twice: the cell count could
      // leave the attainable range of its support.
      {"repeated index", "0,1\n3,0,3\n", 1, 5, "load_transactions"},
      {"repeated index on a full line", "4,3,2,1,4\n", 1, 5, "load_transactions"},
  };
  for (const auto& c : cases) {
    std::string path = output_file(c.content);
    N = 5;
    EXPECT_EXIT(
        {
          init_frequent_patterns("unused.tmp", "unused.dat");
          allocate_space_next_read(path.c_str(), c.lo, c.hi);
          load_transactions(path.c_str());
          exit(0);
        },
        testing::ExitedWithCode(1),
        testing::HasSubstr(std::string("Error in function ") + c.fn + " while reading the file " + path + "\n"))
        << c.what;
  }
}

TEST(MinerOutputDeathTest, FileChangedBetweenThePasses) {
  // The second pass must fill exactly the lists the first pass sized.
  const struct {
    const char* what;
    std::string first, second;
  } cases[] = {
      {"a line lost", "0,1\n2,3\n4\n", "0,1\n4\n"},
      {"a line moved to another support", "0,1\n2,3\n", "0,1\n2,3,4\n"},
      {"a line added", "0,1\n", "0,1\n2,3\n"},
  };
  for (const auto& c : cases) {
    std::string first = output_file(c.first), second = output_file(c.second);
    N = 5;
    EXPECT_EXIT(
        {
          init_frequent_patterns("unused.tmp", "unused.dat");
          allocate_space_next_read(first.c_str(), 0, 5);
          load_transactions(second.c_str());
          exit(0);
        },
        testing::ExitedWithCode(1),
        testing::HasSubstr("Error in function load_transactions while reading the file " + second + "\n"))
        << c.what;
  }
}

TEST(MinerOutputDeathTest, MinedLevelIsNotLoadedAgain) {
  std::string path = output_file("0,1\n");
  N = 5;
  EXPECT_EXIT(
      {
        init_frequent_patterns("unused.tmp", "unused.dat");
        frq_mined[2] = 1;
        allocate_space_next_read(path.c_str(), 0, 5);
        exit(0);
      },
      testing::ExitedWithCode(1),
      testing::HasSubstr("Error in function allocate_space_next_read while reading the file " + path + "\n"));
}

TEST(MinerOutputDeathTest, MissingOutputFile) {
  N = 5;
  EXPECT_EXIT(
      {
        init_frequent_patterns("unused.tmp", "unused.dat");
        allocate_space_next_read("/nonexistent/out", 0, 5);
      },
      testing::ExitedWithCode(1),
      testing::HasSubstr("Error in function allocate_space_next_read when opening file /nonexistent/out\n"));
  EXPECT_EXIT(
      {
        init_frequent_patterns("unused.tmp", "unused.dat");
        load_transactions("/nonexistent/out");
      },
      testing::ExitedWithCode(1),
      testing::HasSubstr("Error in function load_transactions when opening file /nonexistent/out\n"));
}

}  // namespace
