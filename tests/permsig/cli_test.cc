// Command-line tests of permsig: it runs in <tmp>/work and finds its miner
// at <tmp>/permsig_brindle_cache/fim_closed, which is the stand-in miner of
// the tests, a small shell script, or the project's miner.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_util.h"
#include "run_program.h"
#include "test_text.h"

using namespace permsig_cli;

namespace {

using permsig_cli::random_data;  // not the C library's struct random_data

// The minima are read back from the printed report: a line counts only if all four fields convert,
// so other lines fall through. A blank in the sscanf format matches any run of white space, so the
// exact tabs are not checked here. The value has the seven significant digits that were printed,
// which limits how closely a caller can compare it.
std::vector<double> permutation_minima(const std::string& out) {
  std::vector<double> mins;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    int j, k, s;
    double p;
    if (sscanf(line.c_str(), "Permutation=%d \t Minimum P-value=%le \t Threshold_index = %d \t Minimum Support=%d",
               &j, &p, &k, &s) == 4) {
      // The permutation number must equal the count of minima so far. A missing, repeated or
      // misplaced line fails here, which lets callers use the vector's index as the permutation
      // number.
      EXPECT_EQ(j, (int)mins.size());
      mins.push_back(p);
    }
  }
  return mins;
}

// In order: J, alpha, sigma_lamp, labels file, transactions file, temporary file, seed.
// kWrongCounts is built from this vector during static initialisation, which runs in order of
// definition within a file, so this must stay above it.
const std::vector<std::string> kSeven = {"1", "0.05", "1", "labels.txt", "trans.dat", "tmp.out", "0"};

// The seven arguments with `more` after them.
std::vector<std::string> seven_and(const std::vector<std::string>& more) {
  std::vector<std::string> args = kSeven;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// A command line, for tables of cases named by what they show.
struct ArgsCase {
  const char* name;
  std::vector<std::string> args;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ArgsCase. Without it a failing parameter would be printed as raw bytes instead of its name.
void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.name; }

// Anything after the seventh argument is an argument too, options
// included: never ignored, never a run that leaves out what was asked.
const ArgsCase kWrongCounts[] = {
    {"none", {}},
    {"six", std::vector<std::string>(kSeven.begin(), kSeven.end() - 1)},
    {"an eighth", seven_and({"junk"})},
    {"options after the seven", seven_and({"-o", "sig.tsv", "-p", "null.svg"})},
    {"an option after the seven", seven_and({"-t", "2"})},
    {"options before and an eighth", {"-o", "sig.tsv", "-p", "null.svg", "1", "0.05", "1", "labels.txt",
                                      "trans.dat", "tmp.out", "0", "0"}},
    {"an end of options and eight", {"--", "1", "0.05", "1", "labels.txt", "trans.dat", "tmp.out", "0", "0"}},
};

// The empty fixture only gives TEST_P a suite name and ties it to the parameter type.
class PermsigWrongCount : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(PermsigWrongCount, UsageLineAndNothingCreated) {
  Layout l;
  l.write_nine();
  RunResult r = l.run(GetParam().args);
  EXPECT_EQ(r.status, 1);
  // A wrong count is answered with the usage line on standard output while standard error stays
  // empty, although the status is 1. Refused numbers differ: they are reported by an error line.
  EXPECT_EQ(r.out, kUsageLine);
  EXPECT_EQ(r.err, "");
  for (const char* file : {"tmp.out", "sig.tsv", "null.svg"}) EXPECT_FALSE(fs::exists(l.work + "/" + file)) << file;
}

INSTANTIATE_TEST_SUITE_P(Cases, PermsigWrongCount, ::testing::ValuesIn(kWrongCounts), testsupport::CaseName());

// The counterpart of the row with an end of options and eight arguments: the "--" itself must not
// be counted, so these eight words hold exactly seven arguments.
TEST(PermsigCli, AnEndOfOptionsBeforeExactlySevenRuns) {
  Layout l;
  l.write_nine();
  RunResult r = l.run({"--", "1", "0.05", "1", "labels.txt", "trans.dat", "tmp.out", "0"});
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(PermsigCli, HelpAndVersion) {
  Layout l;
  // The second command line has neither seven arguments nor valid numbers. It must still succeed,
  // so --help has to be acted on before the count and the values are checked.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"-t", "2", "--help", "x"}}) {
    RunResult r = l.run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("permsig: ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nUSAGE: permsig [-o FILE] [-p FILE.svg] [-j FILE.json] [-m BYTES] [-t N] [-q] J alpha sigma_lamp"),
              std::string::npos);
    for (const char* name : {"-o FILE", "-p FILE.svg", "-j FILE.json", "-m BYTES", "-t N", "-q", "--help", "--version", "J", "alpha", "sigma_lamp",
                             "class_labels_file", "transactions_file", "tmp_filename", "seed"})
      EXPECT_NE(r.out.find(std::string("\n\t") + name + " : "), std::string::npos) << name;
  }
  RunResult v = l.run({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "permsig " TOOLKIT_VERSION "\n");
  // An unknown long option: getopt's diagnostic, then the usage line.
  RunResult bogus = l.run({"--bogus", "1", "0.05", "1", "labels.txt", "trans.dat", "tmp.out", "0"});
  EXPECT_EQ(bogus.status, 1);
  EXPECT_NE(bogus.err.find("'--bogus'"), std::string::npos) << bogus.err;
  EXPECT_EQ(bogus.out, kUsageLine);
  // The shell takes the word after its script as $0, so exec replaces it with permsig. Writes to
  // /dev/full fail with "no space left", and as standard output is buffered, the failure may only
  // show when the buffer is flushed. A program that does not check for that would exit with 0
  // after losing its text.
  RunResult full = testsupport::run_program("/bin/sh", {"-c", "exec \"$0\" --help > /dev/full", l.copy_of_permsig()});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "Error in function main: couldn't write to the standard output\n");
}

TEST(PermsigCli, FullOutputOfASmallRun) {
  Layout l;
  l.write_nine();
  // alpha times J is 0.5 * 3 = 1.5, whose whole part is the a = 1 mentioned in the expected text.
  // The first load takes supports 3 to 9, so the later need for support 2 makes an on-demand load
  // appear in the same output.
  RunResult r = l.run("3", "0.5", "3");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The counters can be checked by hand. Supports 5, 3, 6 and 2 hold 12 lists with 15 + 15 + 6 + 6
  // = 42 indices; over 3 permutations that gives 36 cell-counts and a frequency of 126. The one
  // list of support 9 brings the store to 13 lists and 42 + 9 = 51 transactions.
  EXPECT_EQ(without_times(r.out),
            "Initialising...\n"
            "Done!\n"
            "Load all patterns with support >= 3\n"
            "3, 9\n"
            "Number of transaction lists in memory so far: 10\n"
            "Number of transactions in memory so far: 45\n"
            "Finished loading patterns!\n"
            // Level 2 of the first permutation needs support 2.
            "Loading patterns with support = 2\n"
            "Number of transaction lists in memory so far: 13\n"
            "Number of transactions in memory so far: 51\n"
            "Finished loading patterns!\n"
            "Permutation=0 \t Minimum P-value=1.190476e-01 \t Threshold_index = 2 \t Minimum Support=2\n"
            "Permutation=1 \t Minimum P-value=1.190476e-01 \t Threshold_index = 2 \t Minimum Support=2\n"
            "Permutation=2 \t Minimum P-value=1.190476e-01 \t Threshold_index = 2 \t Minimum Support=2\n"
            "\n"
            "RANDOM SEED USED FOR KEY GENERATION\n"
            "\t Seed = 1245332180\n"
            "\n"
            "RESULTS\n"
            // a = 1 and the first two minima tie: no minimum qualifies.
            "\t Corrected significance threshold: 0.000000e+00\n"
            "\t FWER at corrected significance threshold: 0.000000e+00\n"
            "\t Minimum support used across all permutations: 2\n"
            "\n"
            "MINIMUM P-VALS (3 PERMUTATIONS)\n"
            "1.190476e-01,1.190476e-01,1.190476e-01\n"
            "\n"
            "CODE PROFILING\n"
            // Supports 5, 3, 6 and 2 hold 3 + 5 + 1 + 3 lists of 42 indices.
            "\t\t Number of cell-counts computed: 36.\n"
            "\t\t Total dataset frequency: 126.\n"
            "\t\t Number of P-values computed: 11.\n"
            "\n"
            "\t Number of transaction lists in memory: 13\n"
            "\t Number of transactions in memory: 51\n"
            "\t\t Memory consumption of transaction keeping: 0.000370 (MB).\n"
            "\t Number of rows in Hypergeom PDF cache: 4\n"
            "\t Number of rows in P-value cache: 4\n"
            "\t\t Memory consumption of caches: 0.000458 (MB).\n"
            "\n");
  EXPECT_FALSE(fs::exists(l.work + "/tmp.out")) << "temporary file removed";
  // The exact text above has no rows for times or peak memory, because without_times took them
  // out. Their presence is therefore checked in the raw output, by the start of each row and
  // without its figure.
  for (const char* row : {"Total execution time: ", "\t Initialisation time: ", "\t Mining time: ",
                          "\t File I/O time: ", "\t Time computing cell-counts and P-values: ",
                          "\t Time to terminate algorithm: ", "Peak memory consumption: ",
                          "Peak memory consumption of children processes: "})
    EXPECT_NE(r.out.find(std::string("\n") + row), std::string::npos) << row;
  EXPECT_NE(r.out.find("Total time elapsed in permutation 0: "), std::string::npos);
  EXPECT_NE(r.out.find("Mining time in permutation 1: "), std::string::npos);
  EXPECT_NE(r.out.find("File I/O time in permutation 2: "), std::string::npos);
  EXPECT_NE(r.out.find("Time computing cell-counts and P-values in permutation 2: "), std::string::npos);
}

TEST(PermsigCli, ArgumentParsing) {
  Layout l;
  l.write_nine();
  RunResult r = l.run({"12", "0.5", "1", "labels.txt", "trans.dat", "tmp.out", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(permutation_minima(r.out).size(), 12u);
  EXPECT_NE(r.out.find("MINIMUM P-VALS (12 PERMUTATIONS)\n"), std::string::npos);
  // Signs, exponents and the bounds themselves are numbers of their forms.
  RunResult spelled = l.run({"+12", "5e-1", "+1", "labels.txt", "trans.dat", "tmp.out", "+0"});
  EXPECT_EQ(without_times(spelled.out), without_times(r.out)) << spelled.err;
  // These rows sit on the edges of the accepted ranges: alpha exactly 1, sigma_lamp and seed at
  // both ends of a 32-bit int, and an alpha of 1e-300 that is tiny but still above 0. Just the
  // exit status is checked, since the point is that they are not refused.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"1", "1", "2147483647", "labels.txt", "trans.dat", "tmp.out", "-2147483648"},
           {"1", ".5", "-2147483648", "labels.txt", "trans.dat", "tmp.out", "2147483647"},
           {"1", "1e-300", "0", "labels.txt", "trans.dat", "tmp.out", "0"}}) {
    RunResult b = l.run(args);
    EXPECT_EQ(b.status, 0) << args[1] << " " << args[2] << ": " << b.err;
  }

  // Same seed, same permutations; another seed, its own seed block.
  RunResult again = l.run("12", "0.5", "1", "0");
  EXPECT_EQ(permutation_minima(again.out), permutation_minima(r.out));
  RunResult other = l.run("2", "0.5", "1", "-1");
  // The printed seed is the low 32 bits of (seed * 31415926535) xor 271828271828, as
  // brute_force_minima computes it. A seed of -1 is sign-extended to 64 bits before the product
  // and gives 3847045677; a seed of 1 gives 447921619.
  EXPECT_NE(other.out.find("\t Seed = 3847045677\n"), std::string::npos);
  RunResult one = l.run("2", "0.5", "1", "1");
  EXPECT_NE(one.out.find("\t Seed = 447921619\n"), std::string::npos);
}

// A number of the command line that is not of its form or out of its range.
struct BadNumberCase {
  const char* name;
  // The last four entries have to be these numbers even when one of them is an empty string,
  // because the test splits the vector by counting back from its end.
  std::vector<std::string> args;  // J alpha sigma_lamp seed, options first
  std::string err;
};
void PrintTo(const BadNumberCase& c, std::ostream* os) { *os << c.name; }

// This and the five texts below stop right after the opening quote, so that a table row can append
// the offending text exactly as typed and close the quote. They must be defined before
// kBadNumbers, which reads them during static initialisation.
const std::string kJ = "Error in function main: J must be a whole number from 1 to 2147483647, got '";
const std::string kAlpha = "Error in function main: alpha must be a number above 0 and at most 1, got '";
const std::string kSigma =
    "Error in function main: sigma_lamp must be a whole number from -2147483648 to 2147483647, got '";
const std::string kSeed = "Error in function main: seed must be a whole number from -2147483648 to 2147483647, got '";
const std::string kBytes = "Error in function main: -m must be a whole number of bytes, got '";
const std::string kThreads =
    "Error in function main: -t must be a whole number of threads from 0 (every core) to 4096, got '";

// Many rows are values that a careless conversion would turn into something acceptable. 2 to the
// 64 wraps to 0, which is valid for sigma_lamp, seed and -m. 4294967295 becomes -1 in 32 bits.
// "12x", "1.5" and "5%" start with a valid number, so the whole text has to be consumed. 1e-400 is
// not zero as written but underflows to 0 as a double, outside the range of alpha.
const BadNumberCase kBadNumbers[] = {
    {"J in exponent form", {"1e3", "0.05", "1", "0"}, kJ + "1e3'"},
    {"J a word", {"abc", "0.05", "1", "0"}, kJ + "abc'"},
    {"J zero", {"0", "0.05", "1", "0"}, kJ + "0'"},
    {"J negative", {"-5", "0.05", "1", "0"}, kJ + "-5'"},
    {"J with a letter after it", {"12x", "0.05", "1", "0"}, kJ + "12x'"},
    {"J with a blank before it", {" 12", "0.05", "1", "0"}, kJ + " 12'"},
    {"J empty", {"", "0.05", "1", "0"}, kJ + "'"},
    {"J beyond 31 bits", {"2147483648", "0.05", "1", "0"}, kJ + "2147483648'"},
    {"J beyond 64 bits", {"99999999999999999999999", "0.05", "1", "0"}, kJ + "99999999999999999999999'"},
    {"alpha a percentage", {"1", "5%", "1", "0"}, kAlpha + "5%'"},
    {"alpha a word", {"1", "abc", "1", "0"}, kAlpha + "abc'"},
    {"alpha zero", {"1", "0", "1", "0"}, kAlpha + "0'"},
    {"alpha just above one", {"1", "1.0000001", "1", "0"}, kAlpha + "1.0000001'"},
    {"alpha negative", {"1", "-0.05", "1", "0"}, kAlpha + "-0.05'"},
    {"alpha below the doubles", {"1", "1e-400", "1", "0"}, kAlpha + "1e-400'"},
    {"alpha nan", {"1", "nan", "1", "0"}, kAlpha + "nan'"},
    {"alpha inf", {"1", "inf", "1", "0"}, kAlpha + "inf'"},
    {"alpha hexadecimal", {"1", "0x0.1", "1", "0"}, kAlpha + "0x0.1'"},
    {"alpha exponent without digits", {"1", "0.05e", "1", "0"}, kAlpha + "0.05e'"},
    {"alpha a point alone", {"1", ".", "1", "0"}, kAlpha + ".'"},
    {"sigma_lamp with a fraction", {"1", "0.05", "1.5", "0"}, kSigma + "1.5'"},
    {"sigma_lamp beyond 31 bits", {"1", "0.05", "2147483648", "0"}, kSigma + "2147483648'"},
    {"sigma_lamp a letter", {"1", "0.05", "x", "0"}, kSigma + "x'"},
    // 2^64 and its multiples once wrapped to small numbers in the parser.
    {"sigma_lamp 2 to the 64", {"1", "0.05", "18446744073709551616", "0"}, kSigma + "18446744073709551616'"},
    {"seed minus 2 to the 65", {"1", "0.05", "1", "-36893488147419103232"}, kSeed + "-36893488147419103232'"},
    {"seed a word", {"1", "0.05", "1", "abc"}, kSeed + "abc'"},
    {"seed beyond 31 bits", {"1", "0.05", "1", "4294967295"}, kSeed + "4294967295'"},
    {"seed below the 32 bit range", {"1", "0.05", "1", "-2147483649"}, kSeed + "-2147483649'"},
    {"-m with a unit", {"-m", "1k", "1", "0.05", "1", "0"}, kBytes + "1k'"},
    {"-m negative", {"-m", "-1", "1", "0.05", "1", "0"}, kBytes + "-1'"},
    {"-m 2 to the 64", {"-m", "18446744073709551616", "1", "0.05", "1", "0"}, kBytes + "18446744073709551616'"},
    {"-t negative", {"-t", "-1", "70", "0.5", "1", "0"}, kThreads + "-1'"},
    {"-t a letter", {"-t", "x", "70", "0.5", "1", "0"}, kThreads + "x'"},
    {"-t above 4096", {"-t", "4097", "70", "0.5", "1", "0"}, kThreads + "4097'"},
    {"-t with a fraction", {"-t", "1.5", "70", "0.5", "1", "0"}, kThreads + "1.5'"},
    {"-t empty", {"-t", "", "70", "0.5", "1", "0"}, kThreads + "'"},
};

class PermsigBadNumber : public ::testing::TestWithParam<BadNumberCase> {};

TEST_P(PermsigBadNumber, RefusedBeforeAnyOutput) {
  const BadNumberCase& c = GetParam();
  // Whatever precedes the last four entries is an option with its value. For {"-t", "x", "70",
  // "0.5", "1", "0"} this leaves "-t x" in front; the three file names then go between sigma_lamp
  // and the seed, so that the bad number is the only thing wrong with the command line.
  std::vector<std::string> args(c.args.begin(), c.args.end() - 4);
  std::vector<std::string> numbers(c.args.end() - 4, c.args.end());
  args.insert(args.end(), {numbers[0], numbers[1], numbers[2], "labels.txt", "trans.dat", "tmp.out", numbers[3]});
  Layout l;
  l.write_nine();
  RunResult r = l.run(args);
  expect_refused(r, l, c.err + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, PermsigBadNumber, ::testing::ValuesIn(kBadNumbers), testsupport::CaseName());

TEST(PermsigCli, SupportBoundsOfTheFirstLoad) {
  Layout l;
  l.write_nine();
  // Above N: nothing marked or loaded; every needed level comes on demand.
  RunResult r = l.run("1", "0.05", "10");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Load all patterns with support >= 10\n10, 9\n"
                       "Number of transaction lists in memory so far: 0\n"
                       "Number of transactions in memory so far: 0\n"
                       "Finished loading patterns!\n"),
            std::string::npos)
      << r.out;
  // N is 9, so 4 is N / 2 and 5 is its mirror, 9 - 4. With an empty store both have to be reported
  // as loaded on demand.
  EXPECT_NE(r.out.find("Loading patterns with support = 4\n"), std::string::npos);
  EXPECT_NE(r.out.find("Loading patterns with support = 5\n"), std::string::npos);
  // Negative: taken as 0.
  r = l.run("1", "0.05", "-3");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Load all patterns with support >= 0\n0, 9\n"), std::string::npos) << r.out;
  // A first load from support 0 already covers every support, so no on-demand load may follow.
  EXPECT_EQ(r.out.find("Loading patterns with support"), std::string::npos);
}

TEST(PermsigCli, MinerArgumentsCountersAndMemoryFigure) {
  Layout l;
  l.write_nine();
  // Two patterns of support 4 and one of support 6 at start-up.
  l.script_miner("echo \"$@\" >> args.log\n"
                 "if [ \"$1\" = 4 ]; then printf '0,1,2,3\\n4,5,6,7\\n0,1,2,3,4,5\\n' > \"$3\"; else : > \"$3\"; fi");
  RunResult r = l.run("1", "0.05", "4");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string log = read_file(l.work + "/args.log");
  // The script appends one line for each miner run, and on-demand runs may follow the first, so
  // only the first line is compared. It shows the plain interface: lowest support, highest
  // support, output file, transactions file.
  EXPECT_EQ(log.substr(0, log.find('\n') + 1), "4 9 tmp.out trans.dat\n");
  // The lists hold 4 + 4 + 6 = 14 indices. The script writes an empty file for any run that does
  // not start at support 4, so later runs cannot change the two counters.
  EXPECT_EQ(line_with(r.out, "\t Number of transaction lists in memory:"), "\t Number of transaction lists in memory: 3");
  EXPECT_EQ(line_with(r.out, "\t Number of transactions in memory:"), "\t Number of transactions in memory: 14");

  // N = 9 with 3 lists of 12 indices: 152 bytes.
  l.script_miner("if [ \"$1\" = 4 ]; then printf '0,1,2,3\\n4,5,6,7\\n0,2,4,6\\n' > \"$3\"; else : > \"$3\"; fi");
  r = l.run("1", "0.05", "4");
  ASSERT_EQ(r.status, 0) << r.err;
  // 152 / 1048576 prints as 0.000145, so a MB is 2 to the 20 bytes here; dividing by a million
  // would print 0.000152.
  EXPECT_EQ(line_with(r.out, "\t\t Memory consumption of transaction keeping:"),
            "\t\t Memory consumption of transaction keeping: 0.000145 (MB).");

  // Every run gets an output limit first: a whole number of bytes; then the
  // threads and the packed form.
  fs::remove(l.work + "/args.log");
  // In this form six option words come before the supports: -l, the limit, -t, 1, -f and packed.
  // The output file is therefore the ninth argument instead of the third.
  l.script_miner("echo \"$@\" >> args.log\n: > \"$9\"", Layout::Script::own_with_limit);
  r = l.run("1", "0.05", "9");
  ASSERT_EQ(r.status, 0) << r.err;
  log = read_file(l.work + "/args.log");
  long long limit = -1;
  char rest[64];
  // %63[^\n] takes the rest of the first line, blanks included, and leaves room in rest[64] for
  // the closing zero. It stops at the newline, so lines of later miner runs do not matter.
  ASSERT_EQ(sscanf(log.c_str(), "-l %lld %63[^\n]", &limit, rest), 2) << log;
  EXPECT_GE(limit, 0);
  EXPECT_EQ(std::string(rest), "-t 1 -f packed 9 9 tmp.out trans.dat");

  // The first level that is not loaded brings, in one run, every support
  // the walks can still reach: with no patterns at all, every other one.
  fs::remove(l.work + "/args.log");
  l.script_miner("echo \"$@\" >> args.log\n: > \"$3\"");
  r = l.run("1", "0.05", "9");
  ASSERT_EQ(r.status, 0) << r.err;
  log = read_file(l.work + "/args.log");
  EXPECT_EQ(log, "9 9 tmp.out trans.dat\n0 8 tmp.out trans.dat\n");
  // Empty levels are mined once, whatever the number of permutations.
  r = l.run("5", "0.05", "9");
  ASSERT_EQ(r.status, 0) << r.err;
  std::set<std::string> seen;
  // The log is not removed before this run, so `log`, read before it, gives the length of the
  // older lines to skip. Otherwise the same calls from the run with J = 1 would count as repeats.
  std::istringstream calls(read_file(l.work + "/args.log").substr(log.size()));
  std::string call;
  while (std::getline(calls, call)) EXPECT_TRUE(seen.insert(call).second) << call << " mined twice";
}

TEST(PermsigCli, OutputIsFlushedBeforeTheMinerWrites) {
  Layout l("");
  l.write_nine();
  // The miner prints to the standard output it shares with permsig. Its text goes out directly,
  // while permsig's own may still sit in a stdio buffer, so the order is right only if permsig
  // flushes before it starts the miner.
  l.script_miner("echo \"miner $1\"; : > \"$3\"");
  RunResult r = l.run("1", "0.05", "9");
  ASSERT_EQ(r.status, 0) << r.err;
  // rfind with position 0 can match only at the start of the text, so this is a test for a prefix.
  EXPECT_EQ(r.out.rfind("Initialising...\nDone!\nLoad all patterns with support >= 9\n9, 9\nminer 9\n"
                        "Number of transaction lists in memory so far: 0\n", 0),
            0u)
      << r.out;
  // An on-demand run happens while the batch searches: what was printed
  // before it comes before the miner's output, the permutations' lines
  // (and the loading lines placed among them) after it.
  EXPECT_NE(r.out.find("Finished loading patterns!\nminer 0\n"), std::string::npos) << r.out;
  // The on-demand run prints 0 because its range starts at support 0, although the level that
  // caused it is 4. The message about level 4 is printed later, among the permutations' lines.
  EXPECT_LT(r.out.find("miner 0\n"), r.out.find("Loading patterns with support = 4\n")) << r.out;
}

// A miner that fails, or whose output is not what it must be.
struct MinerFailureCase {
  const char* name;
  std::string miner;  // script body
  // It decides which load fails. With 5, the script of the on-demand row succeeds for the first
  // load, which starts at support 5, and fails for the next one, which starts lower; the error
  // must then name load_patterns instead of load_patterns_first.
  std::string sigma;
  std::string err;  // the start of the one error line
};
void PrintTo(const MinerFailureCase& c, std::ostream* os) { *os << c.name; }

// With N = 9, valid indices are 0 to 8 and a line has at most 9 fields. A non-zero exit is an
// error even when the output file could be read. The bare rm succeeds only if the file is there
// before the miner starts. mv leaves readable content under the right name, but in another file,
// and that must be noticed. The named pipe has no writer, so an ordinary open for reading would
// wait forever instead of reporting an error.
const MinerFailureCase kMinerFailures[] = {
    {"miner exits non-zero", "printf '0\\n' > \"$3\"; exit 3", "1",
     "Error in function load_patterns_first: the miner "},
    {"miner killed by a signal", "kill -9 $$", "1", "Error in function load_patterns_first: the miner "},
    {"on-demand miner fails", "[ \"$1\" != 5 ] && exit 1; : > \"$3\"", "5",
     "Error in function load_patterns: the miner "},
    {"miner writes no file", "exit 0", "1",
     "Error in function load_patterns_first: the miner ../permsig_brindle_cache/fim_closed did not write its "
     "output file tmp.out\n"},
    {"miner removes its output", "rm \"$3\"", "1",
     "Error in function load_patterns_first: the miner ../permsig_brindle_cache/fim_closed left no output "
     "file tmp.out\n"},
    {"miner replaces its output", "printf '0\\n' > new.out; mv new.out \"$3\"", "1",
     "Error in function load_patterns_first: the temporary file was replaced during the run: tmp.out\n"},
    {"miner's output is a named pipe", "rm \"$3\"; mkfifo \"$3\"", "1",
     "Error in function load_patterns_first: the temporary file was replaced during the run: tmp.out\n"},
    {"more fields than transactions", "printf '0,1,2,3,4,5,6,7,8,0\\n' > \"$3\"", "1",
     "Error in function allocate_space_next_read while reading the file tmp.out\n"},
    {"support outside the range", "printf '0,1\\n' > \"$3\"", "3",
     "Error in function allocate_space_next_read while reading the file tmp.out\n"},
    {"index out of range", "printf '0,9\\n' > \"$3\"", "1",
     "Error in function load_transactions while reading the file tmp.out\n"},
    {"repeated transaction in a line", "printf '0,3,0\\n' > \"$3\"", "1",
     "Error in function load_transactions while reading the file tmp.out\n"},
};

class PermsigMinerFailure : public ::testing::TestWithParam<MinerFailureCase> {};

TEST_P(PermsigMinerFailure, OneErrorLineAndNoReport) {
  const MinerFailureCase& c = GetParam();
  Layout l("");
  l.write_nine();
  l.script_miner(c.miner);
  RunResult r = l.run("2", "0.05", c.sigma);
  EXPECT_EQ(r.status, 1);
  // Rows whose text stops after "the miner " leave the wording of the exit status or signal open.
  // Rows that end with a newline fix the whole line, as the next check allows just one newline.
  EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.out.find("RESULTS"), std::string::npos);
  EXPECT_EQ(r.out.find("CODE PROFILING"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, PermsigMinerFailure, ::testing::ValuesIn(kMinerFailures), testsupport::CaseName());

TEST(PermsigCli, TemporaryFileMustNotBeAnInput) {
  Layout l;
  l.write_nine();
  fs::create_symlink("trans.dat", l.work + "/alias.dat");
  // Two of the names differ in spelling from the input they lead to, one through a symbolic link
  // and one through "./". Comparing names as text would miss both; the files themselves have to be
  // compared. The error still repeats the name as it was given.
  for (const char* tmp : {"trans.dat", "labels.txt", "alias.dat", "./trans.dat"}) {
    RunResult r = l.run({"1", "0.05", "1", "labels.txt", "trans.dat", tmp, "0"});
    EXPECT_EQ(r.status, 1) << tmp;
    EXPECT_EQ(r.err, std::string("Error in function main: the temporary file ") + tmp + " is an input file\n");
    EXPECT_EQ(r.out, "");
  }
  // The temporary file is written by the miner and removed after a run, so accepting one of these
  // names would cost the user the data. Both inputs must still have their full content.
  EXPECT_EQ(read_file(l.work + "/trans.dat"), kTrans9);
  EXPECT_EQ(read_file(l.work + "/labels.txt"), kLabels9);
}

TEST(PermsigCli, MinerNextToAnInstalledExecutable) {
  // <prefix>/bin/permsig finds <prefix>/permsig_brindle_cache/fim_closed
  // from a working folder with nothing beside it.
  std::string prefix = testsupport::make_temp_dir();
  fs::create_directories(prefix + "/bin");
  fs::create_directories(prefix + "/permsig_brindle_cache");
  fs::copy_file(PERMSIG_PATH, prefix + "/bin/permsig");
  fs::create_symlink(STANDIN_MINER_PATH, prefix + "/permsig_brindle_cache/fim_closed");
  std::string elsewhere = testsupport::make_temp_dir();
  write_file(elsewhere + "/trans.dat", kTrans9);
  write_file(elsewhere + "/labels.txt", kLabels9);
  // The last argument is the working folder. "../permsig_brindle_cache" seen from there leads to
  // nothing this test made, so reaching the results shows that the miner was found through the
  // folder of the executable.
  RunResult r = testsupport::run_program(prefix + "/bin/permsig",
                                         {"2", "0.05", "1", "labels.txt", "trans.dat", "tmp.out", "0"}, "",
                                         elsewhere);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\nRESULTS\n"), std::string::npos);
}

// No executable miner at either place permsig looks: refused before
// anything is printed or created, naming both places.
struct MissingMinerCase {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*put)(const std::string& miner);  // what lies at the miner's path
};
void PrintTo(const MissingMinerCase& c, std::ostream* os) { *os << c.name; }

// Each row defeats a simpler check. The plain file exists but has no execute bit. A folder
// normally does have execute bits, so testing the permission alone would accept it. The link has a
// name in the folder but no target to run.
const MissingMinerCase kMissingMiners[] = {
    {"nothing", [](const std::string&) {}},
    {"a file that is not executable",
     [](const std::string& m) {
       write_file(m, "#!/bin/sh\nexit 0\n");
       chmod(m.c_str(), 0644);
     }},
    {"a folder", [](const std::string& m) { fs::create_directories(m); }},
    {"a link to nothing", [](const std::string& m) { fs::create_symlink(m + ".none", m); }},
};

class PermsigMissingMiner : public ::testing::TestWithParam<MissingMinerCase> {};

TEST_P(PermsigMissingMiner, RefusedBeforeAnyOutput) {
  // The second round asks for two output files as well: they must not be left behind, so the miner
  // has to be looked for before they are created.
  for (bool outputs : {false, true}) {
    SCOPED_TRACE(outputs ? "with -o and -p" : "without options");
    Layout l("");
    l.write_nine();
    GetParam().put(l.miner);
    std::vector<std::string> args = kSeven;
    args[0] = "2";
    if (outputs) args.insert(args.begin(), {"-o", "sig.tsv", "-p", "null.svg"});
    RunResult r = l.run(args);
    // fs::canonical resolves links and throws if the path does not exist. Only the folder goes
    // through it; the "/../" part is added as text because the error message shows it unresolved.
    const std::string beside = fs::canonical(l.work + "/bin").string() + "/../permsig_brindle_cache/fim_closed";
    expect_refused(r, l, "Error in function main: no executable miner at ../permsig_brindle_cache/fim_closed nor at " +
                             beside + "\n");
    for (const char* left : {"sig.tsv", "null.svg"}) EXPECT_FALSE(fs::exists(l.work + "/" + left)) << left;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PermsigMissingMiner, ::testing::ValuesIn(kMissingMiners), testsupport::CaseName());

// ---- Independent brute force over all closed itemsets ----------------------

// Transaction sets of all itemsets: exactly those of the closed itemsets.
std::set<uint64_t> closed_tidsets(const Data& d) {
  // Each itemset is a bit mask, with item i at bit i - 1, and each set of transactions is a 64-bit
  // mask, so this works for fewer than 32 items and at most 64 transactions. It tries all
  // 2^n_items masks, 1024 for the largest case here. Different itemsets found in the same
  // transactions give the same value, which the set keeps once.
  std::set<uint64_t> out;
  for (uint32_t mask = 0; mask < (1u << d.n_items); mask++) {
    uint64_t tids = 0;
    for (size_t t = 0; t < d.trans.size(); t++) {
      uint32_t have = 0;
      for (int i : d.trans[t]) have |= 1u << (i - 1);
      // Transaction {1, 3} has mask 101 in binary. Itemset {3} is 100 and is contained in it;
      // itemset {2} is 010 and is not. The empty itemset is contained in each transaction, so the
      // set of all transactions is in the result too.
      if ((have & mask) == mask) tids |= uint64_t{1} << t;
    }
    if (tids) out.insert(tids);
  }
  return out;
}

// Returning 0 for an impossible choice lets pvalue sum over every i without working out which
// counts can occur.
double binom(int a, int b) {
  if (b < 0 || b > a) return 0;
  double r = 1;
  // Multiplying before dividing keeps r a whole number: after step i it is the binomial of a - b +
  // i over i. For binom(5, 2) it goes 1 * 4 / 1 = 4, then 4 * 5 / 2 = 10. With a up to 41 the
  // products stay far below 2^53, so they are exact in a double.
  for (int i = 1; i <= b; i++) r = r * (a - b + i) / i;
  return r;
}

// min(P(A <= a), P(A >= a)) for the hypergeometric distribution (Nt, np, x).
double pvalue(int Nt, int np, int x, int a) {
  double lower = 0, upper = 0;
  for (int i = 0; i <= std::min(np, x); i++) {
    // For Nt = 9, np = 3, x = 5 and a = 3, the upper tail is the single term 1 * 15 / 126 =
    // 0.1190476 and the lower tail is 1, so the result is 0.1190476. The term for i = a belongs to
    // both tails.
    double p = binom(np, i) * binom(Nt - np, x - i) / binom(Nt, x);
    if (i <= a) lower += p;
    if (i >= a) upper += p;
  }
  return std::min(lower, upper);
}

// The minimum p-value of every permutation as permsig draws them.
std::vector<double> brute_force_minima(const Data& d, int J, int user_seed) {
  int Nt = (int)d.labels.size();
  std::vector<unsigned char> lab(d.labels.begin(), d.labels.end());
  int np = 0;
  for (int v : d.labels) np += v;
  // The less frequent class is counted as 1. With 9 labels, 5 ones exceed 9 / 2 = 4 and become 4.
  // The p-values do not depend on this: swapping the classes turns a into x - a, which only
  // exchanges the two tails.
  if (np > Nt / 2) {
    for (auto& v : lab) v = 1 - v;
    np = Nt - np;
  }
  // The product is taken before the xor. Seed 0 leaves the constant alone, and the cast in srand
  // keeps its low 32 bits, 1245332180, which is the seed FullOutputOfASmallRun expects to see
  // printed.
  uint64_t s = (uint64_t)(int64_t)user_seed * 31415926535ULL ^ 271828271828ULL;
  srand((unsigned)s);
  // Each shuffle starts again from the original labels, not from the previous permutation. It must
  // call rand() exactly as often and in the same order as permsig does, or every permutation after
  // the first difference would be another one.
  auto shuffle = [&] {
    std::vector<unsigned char> p = lab;
    for (int i = Nt - 1; i > 0; i--) {
      int m = i + 1, r;
      // Draws from the incomplete last group of m are repeated, so that all remainders are equally
      // likely. For m = 5 the bound is 2147483647 - 2 = 2147483645, and the three values from
      // there to RAND_MAX are drawn again.
      do r = rand();
      while (r >= 2147483647 - 2147483647 % m);
      std::swap(p[i], p[r % m]);
    }
    return p;
  };
  // The result is dropped, but its rand() calls move the generator on. Without them permutation 0
  // here would not be permutation 0 of permsig.
  shuffle();
  std::set<uint64_t> tidsets = closed_tidsets(d);
  std::vector<double> mins;
  for (int j = 0; j < J; j++) {
    std::vector<unsigned char> p = shuffle();
    double best = 1.0;
    for (uint64_t tids : tidsets) {
      // x is the support of the itemset and a the number of its transactions that the permuted
      // labels mark with 1.
      int x = 0, a = 0;
      for (int t = 0; t < Nt; t++)
        if (tids >> t & 1) x++, a += p[t];
      best = std::min(best, pvalue(Nt, np, x, a));
    }
    mins.push_back(best);
  }
  return mins;
}

void expect_minima_match_brute_force(const std::string& miner_exe) {
  struct Case {
    unsigned rng_seed;
    int n_trans, n_items;
    double density, positive;
    int user_seed;
  };
  // Odd numbers of transactions: no psi is doubled, so the pruned search
  // must reach the true minimum of every permutation.
  const std::vector<Case> cases = {
      {1, 9, 5, 0.5, 0.4, 0},   {2, 15, 7, 0.4, 0.3, 7},  {3, 21, 8, 0.35, 0.5, -3},
      {4, 31, 9, 0.3, 0.2, 42}, {5, 25, 6, 0.6, 0.7, 5},  {6, 13, 8, 0.5, 0.1, 11},
      {7, 41, 10, 0.25, 0.45, 2},
  };
  const int J = 40;
  for (const auto& c : cases) {
    Data d = random_data(c.rng_seed, c.n_trans, c.n_items, c.density, c.positive);
    std::vector<double> want = brute_force_minima(d, J, c.user_seed);
    Layout l(miner_exe);
    l.write("trans.dat", trans_text(d));
    l.write("labels.txt", labels_text(d));
    // For N = 9 these are 1, 3, 4 and 10: from a first load that takes every support from 1 up to
    // one that takes none. The value only changes when patterns are loaded, so the minima must
    // match the same brute-force list each time.
    for (const std::string& sigma : std::vector<std::string>{"1", "3", std::to_string(c.n_trans / 2), std::to_string(c.n_trans + 1)}) {
      RunResult r = l.run(std::to_string(J), "0.05", sigma, std::to_string(c.user_seed));
      ASSERT_EQ(r.status, 0) << r.err;
      std::vector<double> got = permutation_minima(r.out);
      ASSERT_EQ(got.size(), want.size());
      // The printed value has six decimals after the leading digit, so rounding alone can put it
      // off by up to 5e-7 of its size; the tolerance is just above that. For 0.119047619 printed
      // as 1.190476e-01 the difference is 1.9e-8 and the allowance 7.1e-8.
      for (int j = 0; j < J; j++)
        EXPECT_NEAR(got[j], want[j], 6e-7 * want[j])
            << "data " << c.rng_seed << ", sigma_lamp " << sigma << ", permutation " << j;
    }
  }
}

TEST(PermsigBruteForce, MinimaOfEveryPermutationWithTheStandInMiner) {
  expect_minima_match_brute_force(STANDIN_MINER_PATH);
}

// A miner of the plain interface: the four arguments alone.
TEST(PermsigBruteForce, MinimaOfEveryPermutationWithAPlainMiner) {
  expect_minima_match_brute_force(STRICT_MINER_PATH);
}

// The search visits only the support each level adds and its mirror; the
// reference build visits the whole interval of every level and its mirror.
// Both must print the same, times aside: minima, levels, counters, and the
// on-demand miner runs with their messages in the same order.
TEST(PermsigLevelWalk, NewSupportOnlyPrintsWhatTheWholeIntervalWalkPrints) {
  struct Case {
    unsigned rng_seed;
    int n_trans, n_items;
    double density, positive;  // positive < 0: exactly every other label
  };
  const std::vector<Case> cases = {
      {11, 3, 3, 0.5, 0.5},    {12, 2, 3, 0.6, 0.5},    {13, 5, 4, 0.5, 0.4},
      {14, 6, 4, 0.5, -1},     {15, 8, 5, 0.4, 0.1},    {16, 9, 5, 0.5, 0.3},
      {17, 10, 6, 0.5, 0.3},   {18, 12, 6, 0.45, -1},   {19, 15, 7, 0.4, 0.2},
      {20, 16, 7, 0.35, 0.45}, {21, 19, 8, 0.3, 0.1},   {22, 22, 8, 0.4, 0.5},
      {23, 25, 8, 0.3, 0.35},  {24, 28, 9, 0.3, -1},
  };
  // The seed is fixed and the standard defines the output of mt19937, so every run of the test
  // draws the same command lines.
  std::mt19937 gen(99);
  const int Js[] = {1, 6, 23};
  const char* alphas[] = {"0.05", "0.3", "1"};
  for (const auto& c : cases) {
    Data d = random_data(c.rng_seed, c.n_trans, c.n_items, c.density, c.positive);
    // The labels are replaced before they are written to the file. The rows marked this way have
    // even N, so exactly half of the labels are 1, for example 0,1,0,1,0,1 for N = 6, a balance
    // that random labels would reach only by chance.
    if (c.positive < 0)
      for (int t = 0; t < c.n_trans; t++) d.labels[t] = t % 2;
    Layout l;
    l.write("trans.dat", trans_text(d));
    l.write("labels.txt", labels_text(d));
    // The first value is negative and is taken as 0, so nothing is left to mine on demand; the
    // last is above N, so every level is. The one in the middle gives a mix of both.
    for (int sigma : {-1, 1, c.n_trans / 2 + 1, c.n_trans + 1}) {
      // The items of a braced list are evaluated from left to right, so the three draws go to J,
      // alpha and the seed in that order. The cast to int comes before the subtraction, which
      // would otherwise be unsigned; seeds range from -500 to 499.
      std::vector<std::string> args = {std::to_string(Js[gen() % 3]), alphas[gen() % 3], std::to_string(sigma),
                                       "labels.txt", "trans.dat", "tmp.out", std::to_string((int)(gen() % 1000) - 500)};
      RunResult fast = l.run_build(PERMSIG_PATH, "permsig", args);
      RunResult literal = l.run_build(LITERAL_WALK_PATH, "permsig_literal_walk", args);
      ASSERT_EQ(fast.status, 0) << fast.err;
      ASSERT_EQ(literal.status, 0) << literal.err;
      EXPECT_EQ(without_times(fast.out), without_times(literal.out))
          << "data " << c.rng_seed << ", N " << c.n_trans << ", sigma_lamp " << sigma;
      // Equal outputs would also pass if neither program printed a permutation, so one line is
      // asked for by name.
      EXPECT_NE(fast.out.find("Permutation=0 "), std::string::npos);
    }
  }
}

#ifdef REAL_MINER_PATH
// This test exists only where the build defines REAL_MINER_PATH; elsewhere the two other miners
// alone cover the comparison.
TEST(PermsigBruteForce, MinimaOfEveryPermutationWithTheProjectMiner) {
  expect_minima_match_brute_force(REAL_MINER_PATH);
}
#endif

}  // namespace
