// Reading the own miner's packed output into the pattern store: the same
// lists as from the same lines in text, on one reader thread and several,
// with 2-byte and 4-byte indices; every check of the text reader refuses
// the same faults with the same message, and so do a wrong header and a
// header that changed between the passes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "labels.h"
#include "miner_output.h"
#include "patterns.h"
#include "run_program.h"

using namespace permsig;

namespace {

using Lists = std::vector<std::vector<int>>;
using Lines = std::vector<std::vector<uint32_t>>;

// The header of a packed file over n transactions with `width`-byte
// indices (the width n asks for unless given).
std::string header(uint32_t n, int width = 0) {
  std::string h = "\x89" "fimtids";
  for (int b = 0; b < 4; b++) h += (char)(n >> (8 * b));
  h += (char)(width ? width : n <= 32768 ? 2 : 4);
  return h + std::string(3, '\0');
}

// The lines in the packed form, without the header: the top bit set on the
// last index of every line.
std::string packed_body(const Lines& lines, int width) {
  std::string s;
  for (const auto& line : lines)
    for (size_t k = 0; k < line.size(); k++) {
      uint32_t v = line[k];
      if (k + 1 == line.size()) v |= uint32_t{1} << (8 * width - 1);
      for (int b = 0; b < width; b++) s += (char)(v >> (8 * b));
    }
  return s;
}

std::string packed(uint32_t n, const Lines& lines) {
  return header(n) + packed_body(lines, n <= 32768 ? 2 : 4);
}

std::string text(const Lines& lines) {
  std::string s;
  for (const auto& line : lines) {
    for (size_t k = 0; k < line.size(); k++) {
      if (k) s += ',';
      s += std::to_string(line[k]);
    }
    s += "\n";
  }
  return s;
}

// Loads `content` into a fresh store for n transactions (packed allowed)
// and returns the lists of every support.
std::vector<Lists> load(int n, const std::string& content, bool packed_ok = true) {
  N = n;
  init_frequent_patterns("unused.tmp", "unused.dat");
  const std::string path = testsupport::write_temp_file(content, "out");
  allocate_space_next_read(path.c_str(), 0, n, packed_ok);
  load_transactions(path.c_str());
  std::vector<Lists> by_support((size_t)n + 1);
  for (int s = 0; s <= n; s++)
    for (int k = 0; k < frq_cnt[s]; k++) by_support[(size_t)s].emplace_back(trans_per_frq[s][k], trans_per_frq[s][k] + s);
  end_frequent_patterns();
  return by_support;
}

// Random lines of distinct indices below n, of lengths 1 .. max_len.
Lines random_lines(uint32_t n, size_t count, uint32_t max_len, unsigned seed) {
  std::mt19937 rng(seed);
  Lines lines;
  std::vector<uint32_t> all(n);
  for (uint32_t t = 0; t < n; t++) all[t] = t;
  for (size_t k = 0; k < count; k++) {
    const uint32_t len = 1 + rng() % std::min(max_len, n);
    for (uint32_t i = 0; i < len; i++) std::swap(all[i], all[i + rng() % (n - i)]);
    lines.emplace_back(all.begin(), all.begin() + len);
  }
  return lines;
}

TEST(PackedOutput, SameListsAsTheTextForm) {
  struct Case {
    const char* what;
    uint32_t n;
    size_t count;
    uint32_t max_len;
  };
  // The large cases are read by several threads (8 MB or more).
  const Case cases[] = {
      {"2-byte indices", 1000, 3000, 12},
      {"2-byte indices, the largest N", 32768, 500, 40},
      {"4-byte indices, the smallest N", 32769, 500, 40},
      {"2-byte indices, several readers", 30000, 260000, 40},
      {"4-byte indices, several readers", 100000, 120000, 40},
  };
  for (const Case& c : cases) {
    const Lines lines = random_lines(c.n, c.count, c.max_len, c.n);
    reader_threads = 1;
    const auto want = load((int)c.n, text(lines), false);
    for (int threads : {1, 3, 8}) {
      reader_threads = threads;
      EXPECT_TRUE(load((int)c.n, packed(c.n, lines)) == want) << c.what << ", " << threads << " readers";
    }
  }
  reader_threads = 1;
}

TEST(PackedOutput, TextFromTheOwnMinerAndBytesAfterTheLastLine) {
  // A file that does not begin with the magic is text; bytes after the
  // last line end are no line (an index without its end bit, half an
  // index).
  const Lines lines = {{3, 1}, {4}, {0, 2, 5}};
  const auto want = load(9, text(lines), false);
  EXPECT_EQ(load(9, text(lines)), want);
  EXPECT_EQ(load(9, packed(9, lines) + packed_body({{6, 7}}, 2).substr(0, 2)), want);
  EXPECT_EQ(load(9, packed(9, lines) + "\x07"), want);
  EXPECT_EQ(load(9, header(9)), load(9, ""));
}

// Loads `first` in the first pass and `second` in the second (N = 5,
// supports lo..hi), then exits with status 0: a death test's body.
void load_passes(const std::string& first, const std::string& second, int lo = 0, int hi = 5,
                 int threads = 1) {
  reader_threads = threads;
  N = 5;
  init_frequent_patterns("unused.tmp", "unused.dat");
  allocate_space_next_read(first.c_str(), lo, hi, true);
  load_transactions(second.c_str());
  exit(0);
}

TEST(PackedOutputDeathTest, BrokenOutputIsRefusedAsInText) {
  struct Case {
    const char* what;
    std::string content;
    int lo, hi;
    const char* fn;
  };
  const Case cases[] = {
      {"more indices than transactions", packed(5, {{0, 1, 2, 3, 4, 0}}), 1, 5, "allocate_space_next_read"},
      {"support above the requested range", packed(5, {{0, 1, 2}}), 1, 2, "allocate_space_next_read"},
      {"support below the requested range", packed(5, {{0, 1}}), 3, 3, "allocate_space_next_read"},
      {"index equal to N", packed(5, {{1, 5}}), 1, 5, "load_transactions"},
      {"largest index of the width", packed(5, {{0x7FFF}}), 1, 5, "load_transactions"},
      {"repeated index", packed(5, {{0, 1}, {3, 0, 3}}), 1, 5, "load_transactions"},
      {"repeated index on a full line", packed(5, {{4, 3, 2, 1, 4}}), 1, 5, "load_transactions"},
      {"header of another N", packed(6, {{0, 1}}), 1, 5, "allocate_space_next_read"},
      {"header with 4-byte indices for a small N", header(5, 4) + packed_body({{0, 1}}, 4), 1, 5,
       "allocate_space_next_read"},
      {"header cut short", header(5).substr(0, 12), 1, 5, "allocate_space_next_read"},
      {"header with a byte that is not 0", header(5).substr(0, 15) + "\x01" + packed_body({{0}}, 2), 1, 5,
       "allocate_space_next_read"},
  };
  for (const Case& c : cases) {
    const std::string path = testsupport::write_temp_file(c.content, "out");
    EXPECT_EXIT(load_passes(path, path, c.lo, c.hi), testing::ExitedWithCode(1),
                testing::StrEq(std::string("Error in function ") + c.fn + " while reading the file " + path + "\n"))
        << c.what;
  }
}

TEST(PackedOutputDeathTest, FileChangedBetweenThePasses) {
  const struct {
    const char* what;
    std::string first, second;
  } cases[] = {
      {"a line lost", packed(5, {{0, 1}, {2, 3}, {4}}), packed(5, {{0, 1}, {4}})},
      {"a line moved to another support", packed(5, {{0, 1}, {2, 3}}), packed(5, {{0, 1}, {2, 3, 4}})},
      {"a line added", packed(5, {{0, 1}}), packed(5, {{0, 1}, {2, 3}})},
      {"text now", packed(5, {{0, 1}}), "0,1\n"},
      {"another header", packed(5, {{0, 1}}), header(6) + packed_body({{0, 1}}, 2)},
  };
  for (const auto& c : cases) {
    const std::string first = testsupport::write_temp_file(c.first, "out");
    const std::string second = testsupport::write_temp_file(c.second, "out");
    EXPECT_EXIT(load_passes(first, second), testing::ExitedWithCode(1),
                testing::StrEq("Error in function load_transactions while reading the file " + second + "\n"))
        << c.what;
  }
}

TEST(PackedOutputDeathTest, SeveralReadersRefuseWhatOneRefuses) {
  // N = 1000 with 4 readers over a file of more than 8 MB: a repeated index
  // in the last reader's part, and a line that changes support between the
  // passes in the middle.
  const Lines lines = random_lines(1000, 700000, 12, 5);
  Lines bad = lines;
  bad[bad.size() - 10] = {7, 7};
  Lines moved = lines;
  std::vector<uint32_t>& line = moved[moved.size() / 2];
  uint32_t extra = 0;
  while (std::find(line.begin(), line.end(), extra) != line.end()) extra++;
  line.push_back(extra);
  auto with_n = [](const Lines& l) { return packed(1000, l); };
  const std::string good = testsupport::write_temp_file(with_n(lines), "out");
  const std::string broken = testsupport::write_temp_file(with_n(bad), "out");
  const std::string changed = testsupport::write_temp_file(with_n(moved), "out");
  for (const auto& [counted, read] : {std::pair{broken, broken}, std::pair{good, changed}}) {
    EXPECT_EXIT(
        {
          reader_threads = 4;
          N = 1000;
          init_frequent_patterns("unused.tmp", "unused.dat");
          allocate_space_next_read(counted.c_str(), 0, 1000, true);
          load_transactions(read.c_str());
          exit(0);
        },
        testing::ExitedWithCode(1),
        testing::StrEq("Error in function load_transactions while reading the file " + read + "\n"))
        << read;
  }
}

}  // namespace
