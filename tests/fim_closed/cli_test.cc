// Command-line tests of the built program: arguments, errors, the output
// file, and that nothing ever goes to standard output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "brute_force.h"
#include "run_program.h"

namespace {

using testsupport::read_file;
using testsupport::run_program;
using testsupport::write_file;

const std::string kProg = FIM_CLOSED_PATH;

template <class Numbers>
std::string join(const Numbers& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) s += ',';
    s += std::to_string(v[i]);
  }
  return s;
}

// Lines of an output file, each with its indices sorted, the lines sorted.
std::vector<std::string> normalised_lines(const std::string& content) {
  std::vector<std::string> lines;
  std::istringstream in(content);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<long> v;
    std::istringstream f(line);
    std::string x;
    while (std::getline(f, x, ',')) v.push_back(std::stol(x));
    std::sort(v.begin(), v.end());
    lines.push_back(join(v));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(Cli, WritesTheClosedSetsInRange) {
  const struct {
    const char* name;
    std::string input;
    std::vector<std::string> args;  // OUTFILE and TRANSFILE are appended
    std::vector<std::string> lines;
  } cases[] = {
      {"worked example", "1 2 3\n1 2\n2 3\n\n", {"0", "100"},
       {"0", "0,1", "0,1,2", "0,1,2,3", "0,2"}},
      {"minimum support 2", "1 2 3\n1 2\n2 3\n\n", {"2", "4"},
       {"0,1", "0,1,2", "0,1,2,3", "0,2"}},
      {"maximum cuts the full set", "1 2 3\n1 2\n2 3\n\n", {"-7", "3"},
       {"0", "0,1", "0,1,2", "0,2"}},
      {"single support level", "1 2 3\n1 2\n2 3\n\n", {"2", "2"}, {"0,1", "0,2"}},
      {"minimum above maximum", "1 2 3\n1 2\n", {"2", "1"}, {}},
      {"minimum above the transaction count", "1 2 3\n1 2\n", {"3", "99"}, {}},
      {"huge maximum", "4\n4\n", {"1", "99999999999999999999999"}, {"0,1"}},
      {"empty file", "", {"0", "10"}, {}},
      {"blank lines and carriage returns", "7\r\n\r\n7 8\r\n", {"1", "3"},
       {"0,1,2", "0,2", "2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = testsupport::make_temp_dir();
    write_file(dir + "/t.dat", c.input);
    auto args = c.args;
    args.push_back(dir + "/out.txt");
    args.push_back(dir + "/t.dat");
    const auto r = run_program(kProg, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(normalised_lines(read_file(dir + "/out.txt")), c.lines);
  }
}

TEST(Cli, ErrorsAreOneLineAndStatusOne) {
  const std::string dir = testsupport::make_temp_dir();
  write_file(dir + "/t.dat", "1 2\n2\n");
  write_file(dir + "/bad.dat", "1 2\n2 three\n");
  const std::string out = dir + "/out.txt";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"no arguments", {},
       "Error: expected 4 arguments, got 0; usage: fim_closed MINSUP MAXSUP OUTFILE TRANSFILE\n"},
      {"three arguments", {"1", "2", out},
       "Error: expected 4 arguments, got 3; usage: fim_closed MINSUP MAXSUP OUTFILE TRANSFILE\n"},
      {"five arguments", {"1", "2", out, dir + "/t.dat", "x"},
       "Error: expected 4 arguments, got 5; usage: fim_closed MINSUP MAXSUP OUTFILE TRANSFILE\n"},
      {"minimum not an integer", {"1.0", "2", out, dir + "/t.dat"},
       "Error: MINSUP is not a decimal integer: '1.0'\n"},
      {"maximum not an integer", {"1", "ten", out, dir + "/t.dat"},
       "Error: MAXSUP is not a decimal integer: 'ten'\n"},
      {"missing transactions file", {"1", "2", out, dir + "/none.dat"},
       "Error: cannot open transactions file '" + dir +
           "/none.dat': No such file or directory\n"},
      {"transactions file is a directory", {"1", "2", out, dir},
       "Error: cannot read transactions file '" + dir + "': Is a directory\n"},
      {"bad character names the line", {"1", "2", out, dir + "/bad.dat"},
       "Error: transactions file '" + dir +
           "/bad.dat', line 2: invalid character 't'\n"},
      {"output in a missing folder", {"1", "2", dir + "/no/out.txt", dir + "/t.dat"},
       "Error: cannot open output file '" + dir +
           "/no/out.txt': No such file or directory\n"},
      {"full disk", {"1", "2", "/dev/full", dir + "/t.dat"},
       "Error: cannot write output file '/dev/full': No space left on device\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = run_program(kProg, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(Cli, BadInputLeavesAnExistingOutputFileAlone) {
  const std::string dir = testsupport::make_temp_dir();
  write_file(dir + "/bad.dat", "1 2\n3;4\n");
  write_file(dir + "/out.txt", "old content\n");
  const auto r = run_program(kProg, {"1", "5", dir + "/out.txt", dir + "/bad.dat"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(dir + "/out.txt"), "old content\n");
}

TEST(Cli, WriteFailureLeavesNoShortFile) {
  // A file size limit makes the writes fail part way (SIGXFSZ is ignored,
  // so write(2) reports EFBIG): the partial file must not survive.
  const std::string dir = testsupport::make_temp_dir();
  std::string input;
  for (int t = 0; t < 3000; ++t) input += std::to_string(t % 7) + " 100\n";
  write_file(dir + "/t.dat", input);
  const std::string script = "trap '' XFSZ; ulimit -f 8; exec \"$0\" 1 3000 \"$1\" \"$2\"";
  const auto r = run_program("/bin/sh", {"-c", script, kProg, dir + "/out.txt",
                                         dir + "/t.dat"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: cannot write output file '" + dir +
                       "/out.txt': File too large\n");
  EXPECT_EQ(read_file(dir + "/out.txt"), "");
  EXPECT_FALSE(std::ifstream(dir + "/out.txt").good());
}

TEST(Cli, WriteFailureThroughALinkEmptiesTheTarget) {
  // The link itself is left in place; the file it names keeps nothing.
  const std::string dir = testsupport::make_temp_dir();
  std::string input;
  for (int t = 0; t < 3000; ++t) input += std::to_string(t % 7) + " 100\n";
  write_file(dir + "/t.dat", input);
  write_file(dir + "/target.txt", "old\n");
  ASSERT_EQ(symlink((dir + "/target.txt").c_str(), (dir + "/link.txt").c_str()), 0);
  const std::string script = "trap '' XFSZ; ulimit -f 8; exec \"$0\" 1 3000 \"$1\" \"$2\"";
  const auto r = run_program("/bin/sh", {"-c", script, kProg, dir + "/link.txt",
                                         dir + "/t.dat"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: cannot write output file '" + dir +
                       "/link.txt': File too large\n");
  EXPECT_TRUE(std::ifstream(dir + "/target.txt").good());
  EXPECT_EQ(read_file(dir + "/target.txt"), "");
}

TEST(Cli, ClosedPipeIsAWriteError) {
  const std::string dir = testsupport::make_temp_dir();
  std::string input;
  for (int t = 0; t < 20000; ++t) input += "1\n";
  write_file(dir + "/t.dat", input);
  const std::string script =
      "{ \"$0\" 1 20000 /dev/stdout \"$1\"; echo \"status $?\" >&2; } | true";
  const auto r = run_program("/bin/sh", {"-c", script, kProg, dir + "/t.dat"});
  EXPECT_EQ(r.err,
            "Error: cannot write output file '/dev/stdout': Broken pipe\nstatus 1\n");
}

TEST(Cli, MatchesBruteForceThroughTheProgram) {
  for (unsigned seed = 0; seed < 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    fim_test::Rows rows(1 + rng() % 30);
    std::string text;
    for (auto& row : rows) {
      for (int i = 0; i < 9; ++i)
        if (rng() % 3 == 0) row.push_back(static_cast<uint64_t>(i) * 11);
      for (uint64_t v : row) text += std::to_string(v) + " ";
      text += "\n";
    }
    const int64_t lo = rng() % 4, hi = rng() % (rows.size() + 1);
    std::vector<std::string> expected;
    for (const auto& tids : fim_test::brute_force_closed(rows, lo, hi)) {
      expected.push_back(join(tids));
    }
    std::sort(expected.begin(), expected.end());
    const std::string dir = testsupport::make_temp_dir();
    write_file(dir + "/t.dat", text);
    const auto r = run_program(kProg, {std::to_string(lo), std::to_string(hi),
                                       dir + "/out.txt", dir + "/t.dat"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(normalised_lines(read_file(dir + "/out.txt")), expected);
  }
}

}  // namespace
