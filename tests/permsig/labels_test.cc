// Class labels: file format, minority swap, seed derivation, shuffles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "arguments.h"
#include "driver.h"
#include "labels.h"
#include "patterns.h"
#include "run_program.h"
#include "tables.h"
#include "test_util.h"

using namespace permsig;

using permsig_test::capture_stdout;

namespace {

std::string labels_file(const std::string& content) {
  return testsupport::write_temp_file(content, "labels");
}

// Copies the first N entries of the global table, so it has to run while the labels are still
// held, before permutation_end. With N = 0 it gives an empty vector.
std::vector<int> stored_labels() { return std::vector<int>(labels, labels + N); }

// Each file goes through permutation_init, and the globals it leaves are compared with the case: N
// labels, n of them 1 after the swap, J permutations.
TEST(Labels, FileFormatsAndMinoritySwap) {
  struct Case {
    const char* what;
    std::string content;
    int N, n;
    std::vector<int> labels;
  };
  // Four labels in 600000 bytes, the rest blanks. Bytes 524287 and 524288 are neighbours on either
  // side of 2^19, so a reader that loses or repeats a byte where blocks meet gets N or the order 1
  // 0 0 1 wrong.
  std::string big(600000, ' ');  // labels spread over two read blocks
  big[0] = '1';
  big[524287] = '0';
  big[524288] = '0';
  big[599999] = '1';
  // The swap inverts every label only when the ones are more than half: 6 of 10 becomes n = 10 - 6
  // = 4 and 5 of 9 becomes 4, while the tie of 5 in 10 stays as written.
  const std::vector<Case> cases = {
      {"blanks and commas", "0 1 1\n0,0\n", 5, 2, {0, 1, 1, 0, 0}},
      {"6 of 10 positive: swapped", "1\n1\n1\n0\n1\n0\n1\n0\n1\n0\n", 10, 4, {0, 0, 0, 1, 0, 1, 0, 1, 0, 1}},
      {"5 of 10 positive: kept", "1100110010", 10, 5, {1, 1, 0, 0, 1, 1, 0, 0, 1, 0}},
      {"5 of 9 positive: swapped", "111110000", 9, 4, {0, 0, 0, 0, 0, 1, 1, 1, 1}},
      {"blanks and separators skipped, 10 is two labels", "10 ;\t\r\n,0", 3, 1, {1, 0, 0}},
      {"no labels", " \r\n", 0, 0, {}},
      {"across a block boundary", big, 4, 2, {1, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    std::string path = labels_file(c.content);
    permutation_init(3, path.c_str(), 0);
    EXPECT_EQ(N, c.N) << c.what;
    EXPECT_EQ(n, c.n) << c.what;
    EXPECT_EQ(J, 3) << c.what;
    EXPECT_EQ(stored_labels(), c.labels) << c.what;
    // Ends the case only after the comparisons, since it drops the labels. The seed block it
    // prints is captured to keep it out of the test's output.
    capture_stdout([] { permutation_end(); });
  }
}

TEST(Labels, SeedDerivationAndSeedBlock) {
  // The derived seed is wider than 32 bits and is used cut to its low 32: for 0 it is
  // 271828271828, and less 63 * 2^32 = 270582939648 that leaves 1245332180, the number the seed
  // block prints below.
  EXPECT_EQ((uint32_t)derive_seed(0), 1245332180u);
  EXPECT_EQ((uint32_t)derive_seed(1), 447921619u);
  EXPECT_EQ((uint32_t)derive_seed(-1), 3847045677u);
  EXPECT_EQ(derive_seed(0), 271828271828LL);

  std::string path = labels_file("0 1 0\n");
  permutation_init(1, path.c_str(), 0);
  EXPECT_EQ(capture_stdout([] { permutation_end(); }),
            "\nRANDOM SEED USED FOR KEY GENERATION\n\t Seed = 1245332180\n");
  permutation_init(1, path.c_str(), -1);
  EXPECT_EQ(capture_stdout([] { permutation_end(); }),
            "\nRANDOM SEED USED FOR KEY GENERATION\n\t Seed = 3847045677\n");
  // permutation_end must null both pointers, not just free them.
  EXPECT_EQ(labels, nullptr);
  EXPECT_EQ(labels_perm, nullptr);
}

TEST(Randperm, LengthOneDrawsNothingLengthTwoFollowsTheDraw) {
  unsigned char src[2] = {1, 0}, dst[2] = {9, 9};
  srand(77);
  randperm(dst, src, 1);
  EXPECT_EQ(dst[0], 1);
  // The first draw after srand(77) if the call above took none; it is compared with a first draw
  // made straight after seeding again.
  int after = rand();
  srand(77);
  EXPECT_EQ(after, rand()) << "len 1 must not draw";

  for (unsigned s : {1u, 2u, 3u, 4u, 5u, 6u}) {
    srand(s);
    int r;
    // Repeats the rejection randperm is expected to make: draws from 2147483646 up are thrown
    // away, which leaves the even count 0 .. 2147483645 and so as many even as odd values. r is
    // then the first accepted draw and next the one after it.
    do r = rand();
    while (r >= 2147483646);
    int next = rand();
    srand(s);
    randperm(dst, src, 2);
    // j = r mod 2: an even draw exchanges the two labels.
    if (r % 2 == 0) {
      EXPECT_EQ(dst[0], 0);
      EXPECT_EQ(dst[1], 1);
    } else {
      EXPECT_EQ(dst[0], 1);
      EXPECT_EQ(dst[1], 0);
    }
    // After the same seed, the stream must stand just behind r, so the call used the rejected
    // draws and one accepted draw, nothing more.
    EXPECT_EQ(rand(), next) << "one accepted draw";
  }
}

TEST(Randperm, ReproducibleAndAPermutationOfTheSource) {
  std::vector<unsigned char> src(50);
  for (int i = 0; i < 50; i++) src[i] = (unsigned char)(i % 3 == 0);
  std::vector<unsigned char> a(50), b(50);
  srand(123);
  randperm(a.data(), src.data(), 50);
  randperm(a.data(), src.data(), 50);  // a fresh shuffle of src, not of a
  // The shuffles draw from the global rand() stream, so the seed is set again for b to go through
  // the same two shuffles as a.
  srand(123);
  randperm(b.data(), src.data(), 50);
  randperm(b.data(), src.data(), 50);
  EXPECT_EQ(a, b);
  int ones_src = 0, ones_a = 0;
  for (int i = 0; i < 50; i++) ones_src += src[i], ones_a += a[i];
  EXPECT_EQ(ones_src, ones_a);
  EXPECT_NE(a, src);
}

// The labels are read once, by the checks before the run: a labels file
// that changes before the set-up (an output written over it, another
// program) changes nothing of the run.
TEST(Labels, TheRunKeepsTheLabelsItsChecksRead) {
  const std::string dir = testsupport::make_temp_dir();
  const std::string labels_path = dir + "/labels.txt", trans_path = dir + "/trans.dat",
                    tmp_path = dir + "/tmp.out";
  // Nine transactions, one for each of the nine labels below.
  testsupport::write_file(trans_path, "1 2\n2\n1\n3\n1 3\n2\n4\n1\n2 4\n");
  // The checks look for the miner from the working folder; this one is
  // asked what it is and never runs.
  std::filesystem::create_directories(dir + "/work");
  std::filesystem::create_directories(dir + "/permsig_brindle_cache");
  testsupport::write_file(dir + "/permsig_brindle_cache/fim_closed", "#!/bin/sh\nexit 2\n");
  chmod((dir + "/permsig_brindle_cache/fim_closed").c_str(), 0755);
  // The working folder belongs to the whole process, so it is kept here and put back at the end
  // for the tests that follow.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir + "/work");
  // The ones are already the minority, so no swap takes place and the run should hold these labels
  // exactly as written.
  const std::string checked = "1\n1\n0\n0\n1\n0\n1\n0\n0\n";  // 9 labels, 4 of them "1"
  struct Case {
    const char* what;
    const char* now;  // the labels file at the set-up; null: removed
  };
  const std::vector<Case> cases = {
      {"emptied", ""},
      {"one class", "1\n1\n1\n1\n1\n1\n1\n1\n1\n"},
      {"fewer labels", "1\n0\n"},
      {"more labels", "1\n1\n0\n0\n1\n0\n1\n0\n0\n1\n0\n1\n"},
      {"the majority class changed", "0\n0\n1\n1\n0\n1\n0\n1\n1\n"},
      {"a refused byte", "1\nx\n"},
      {"removed", nullptr},
  };
  for (const auto& c : cases) {
    // Written afresh for each case, because the case before has overwritten or removed it.
    testsupport::write_file(labels_path, checked);
    Arguments a;
    a.n_perm = 3;
    a.alpha = 0.05;
    a.sigma_lamp = 1;
    a.labels_file = labels_path.c_str();
    a.transactions_file = trans_path.c_str();
    a.tmp_filename = tmp_path.c_str();
    // The labels are read here; the file is changed only after this call and before start_run,
    // which must neither read it again nor fail on it.
    check_inputs(a, tmp_path.c_str());
    if (c.now)
      testsupport::write_file(labels_path, c.now);
    else
      std::remove(labels_path.c_str());
    EXPECT_EQ(capture_stdout([&] { start_run(a, tmp_path.c_str()); }), "Initialising...\nDone!\n")
        << c.what;
    EXPECT_EQ(N, 9) << c.what;
    EXPECT_EQ(n, 4) << c.what;
    EXPECT_EQ(stored_labels(), std::vector<int>({1, 1, 0, 0, 1, 0, 1, 0, 0})) << c.what;
    // Each case tears down its whole set-up so that the next one starts anew. The printing of
    // these two is captured.
    capture_stdout([] {
      permutation_end();
      wy_end();
    });
    end_frequent_patterns();
  }
  std::filesystem::current_path(before);
}

// A file that holds more labels than its size said when the pass began
// (here a named pipe, of size 0) grows the table as they come.
TEST(Labels, AFileLongerThanItsSizeGrowsTheTable) {
  const std::string fifo = testsupport::make_temp_dir() + "/labels.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string content;
  std::vector<int> expected;
  for (int i = 0; i < 300000; i++) {
    // One label in seven is 1, flipped at every i with i % 1000 == 3: label 3 becomes 1 and label
    // 3003 = 7 * 429 becomes 0. The flips break the period of seven, so labels lost or moved while
    // the table grows show up.
    const int v = (i % 7 == 0) ^ (i % 1000 == 3);
    content += v ? "1\n" : "0\n";
    expected.push_back(v);
  }
  // Opening a pipe for writing waits for a reader, and 600000 bytes are more than a pipe normally
  // holds, so the writing has to go on beside get_N_n in its own thread.
  std::thread writer([&] { testsupport::write_file(fifo, content); });
  get_N_n(fifo.c_str());
  writer.join();
  ASSERT_EQ(N, 300000);
  EXPECT_EQ(n, (int)std::count(expected.begin(), expected.end(), 1));
  EXPECT_EQ(std::vector<int>(labels, labels + N), expected);
  // get_N_n was called directly, without permutation_init, so the table is released here by hand.
  release(labels);
}

TEST(LabelsDeathTest, RefusedBytesAndSingleClassFiles) {
  // A byte that is no label, blank or separator is refused.
  std::string good = labels_file("0 1\n0");
  std::string bad = labels_file("0 1\n\n\n-1 0");
  EXPECT_EXIT(get_N_n(bad.c_str()), testing::ExitedWithCode(1),
              testing::HasSubstr("Error in function get_N_n: invalid byte '-' on line 4 of the labels file " + bad +
                                 "\n"));
  for (const char* one_class : {"1 1 1", "0", ""}) {
    std::string path = labels_file(one_class);
    // get_N_n accepts a file with one class or no label at all; refusing it is left to
    // check_label_classes, which judges the counts just read.
    get_N_n(path.c_str());
    EXPECT_EXIT(check_label_classes(path.c_str()), testing::ExitedWithCode(1),
                testing::HasSubstr("Error in function main: ")) << one_class;
  }
  get_N_n(good.c_str());
  check_label_classes(good.c_str());  // returns
  release(labels);
}

TEST(LabelsDeathTest, UnreadableFiles) {
  EXPECT_EXIT(get_N_n("/nonexistent/labels"), testing::ExitedWithCode(1),
              testing::HasSubstr("Error in function get_N_n when opening file /nonexistent/labels\n"));
  // A directory opens but cannot be read.
  std::string dir = testsupport::make_temp_dir();
  EXPECT_EXIT(get_N_n(dir.c_str()), testing::ExitedWithCode(1),
              testing::HasSubstr("Error in function get_N_n while reading the file " + dir + "\n"));
}

}  // namespace
