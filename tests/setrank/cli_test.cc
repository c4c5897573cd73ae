// setrank as a whole program: one fixture per behaviour, as a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_text.h"

namespace {

using testsupport::run_program;

struct Case {
  const char* name;
  std::vector<std::string> args;  // "@IN" stands for the input file's path
  std::string input;              // content of the input file
  std::string out, err;           // in `err` too, "@IN" is the path
  int status;
};

const std::string kUsage =
    "setrank: sort itemsets in decreasing order of support\n"
    "USAGE: setrank [-hjv] fis\n"
    "\t-h : print this message and exit\n"
    "\t-j : JSON input (i.e., velora or fim_* were run with the '-j' flag)\n"
    "\t-v : print log messages to stderr during the execution\n";

// The warning about line `n` of the input.
std::string cr_warning(int n) {
  return "Warning: line " + std::to_string(n) +
         " of the fis file @IN ends in a carriage return, so it is not read as an "
         "itemset line and passes through unsorted; remove the carriage returns first.\n";
}

const std::string kPlainExample = "# run 1\n3 1 (5)\n(10)\n2 (5)\n1 (7)\nend\n";
const std::string kPlainSorted = "# run 1\n(10)\n1 (7)\n2 (5)\n1 3 (5)\nend\n";
const std::string kJsonExample = "{\n  \"3_1\": 5,\n  \"*\": 10,\n  \"2\": 5\n}\n";
const std::string kJsonSorted = "{\n\"*\": 10,\n\"2\": 5,\n\"1_3\": 5\n}\n";

// Empty itemsets with supports of every digit count from 1 to 20, in
// increasing order; sorted, they come in the reverse order.
std::string supports_of_every_length(bool sorted) {
  std::vector<std::uint64_t> supports = {0};
  for (std::uint64_t v = 10;; v *= 10) {
    supports.push_back(v - 1);
    supports.push_back(v);
    if (v == 10000000000000000000ull) break;
  }
  supports.push_back(18446744073709551615ull);
  if (sorted) std::reverse(supports.begin(), supports.end());
  std::string s;
  for (const auto v : supports) (s += '(').append(std::to_string(v)).append(")\n");
  return s;
}

const Case kCases[] = {
    // The two worked examples.
    {"plain example", {"@IN"}, kPlainExample, kPlainSorted, "", 0},
    {"json example", {"-j", "@IN"}, kJsonExample, kJsonSorted, "", 0},
    {"verbose plain", {"-v", "@IN"}, kPlainExample, kPlainSorted,
     "Looking for itemsets in plaintext input...\nFound 4 itemsets\nSorting...done\n", 0},
    {"verbose json combined flags", {"-vj", "@IN"}, kJsonExample, kJsonSorted,
     "Looking for itemsets in JSON input...\nFound 3 itemsets\nSorting...done\n", 0},
    {"options after the operand", {"@IN", "-j"}, kJsonExample, kJsonSorted, "", 0},

    // Options and operands.
    {"-h writes usage and reads no file", {"-h", "missing"}, "", "", kUsage, 0},
    {"-h after valid options", {"-jv", "-h"}, "", "", kUsage, 0},
    {"-h before an unknown option", {"-h", "-x"}, "", "", kUsage, 0},
    {"unknown option", {"-x", "@IN"}, "(1)\n", "",
     "setrank: invalid option -- 'x'\nError: wrong option.\n", 1},
    {"unknown option before -h", {"-x", "-h"}, "", "",
     "setrank: invalid option -- 'x'\nError: wrong option.\n", 1},
    {"no operand", {}, "", "", "Error: wrong number of arguments\n", 1},
    {"two operands", {"@IN", "@IN"}, "(1)\n", "", "Error: wrong number of arguments\n", 1},
    {"missing file", {"/nonexistent/fis"}, "", "", "Error: can't open the fis file.\n", 1},
    {"directory operand", {"/"}, "", "", "Error: can't open the fis file.\n", 1},

    // Block boundaries.
    {"itemsets only", {"@IN"}, "1 (2)\n2 (3)\n", "2 (3)\n1 (2)\n", "", 0},
    {"empty file", {"-v", "@IN"}, "", "",
     "Looking for itemsets in plaintext input...\nFound 0 itemsets\n", 0},
    {"no itemset: copied unchanged", {"-v", "@IN"}, "a\n\n b \r\n#x", "a\n\n b \r\n#x\n",
     "Looking for itemsets in plaintext input...\nFound 0 itemsets\n", 0},
    {"last line without line feed", {"@IN"}, "x\n1 (2)\n3 (4)", "x\n3 (4)\n1 (2)\n", "", 0},
    {"hash line ends the block, tail unsorted", {"@IN"}, "1 (2)\n2 (5)\n# m\n4 3 (1)\n5 (9)\n",
     "2 (5)\n1 (2)\n# m\n4 3 (1)\n5 (9)\n", "", 0},
    {"blank line ends the block", {"@IN"}, "1 (2)\n\n3 (9)", "1 (2)\n\n3 (9)\n", "", 0},
    {"other form is not an itemset", {"-j", "@IN"}, kPlainExample, kPlainExample, "", 0},
    {"plain reading of json", {"@IN"}, kJsonExample, kJsonExample, "", 0},

    // Rewriting keys and supports.
    {"repeated items and leading zeros", {"@IN"}, "03 1 03 (007)\n", "1 3 3 (7)\n", "", 0},
    {"single itemset is still rewritten", {"-v", "-j", "@IN"}, "[\n  \"2_1\": 4,\n]\n",
     "[\n\"1_2\": 4\n]\n",
     "Looking for itemsets in JSON input...\nFound 1 itemsets\nSorting...done\n", 0},
    {"json commas: every line but the last", {"-j", "@IN"},
     "\t\"1\": 1\n \"2\": 2,\n\"3\": 3,\n  x\n", "\"3\": 3,\n\"2\": 2,\n\"1\": 1\n  x\n", "", 0},
    {"empty json itemset before one-digit keys", {"-j", "@IN"}, "\"7\": 5\n\"*\": 5\n\"10\": 5\n",
     "\"*\": 5,\n\"7\": 5,\n\"10\": 5\n", "", 0},
    {"empty plain itemset first among equals", {"@IN"}, "7 (5)\n(5)\n", "(5)\n7 (5)\n", "", 0},
    {"tie broken by text length, not item count", {"@IN"}, "1000 (5)\n1 2 (5)\n",
     "1 2 (5)\n1000 (5)\n", "", 0},
    {"equal length and support keep input order", {"@IN"}, "9 (1)\n3 (1)\n5 (1)\n",
     "9 (1)\n3 (1)\n5 (1)\n", "", 0},
    {"items beyond 32 bits", {"@IN"}, "4294967297 4294967295 99999999999999999999 (1)\n",
     "1 4294967295 4294967295 (1)\n", "", 0},
    {"support beyond 64 bits", {"@IN"}, "1 (99999999999999999999)\n2 (18446744073709551615)\n",
     "1 (18446744073709551615)\n2 (18446744073709551615)\n", "", 0},
    {"supports of every length", {"@IN"}, supports_of_every_length(false),
     supports_of_every_length(true), "", 0},
    {"binary data passes through", {"@IN"}, std::string("\0\xff\x01 (\n1 (2)\n\0", 13),
     std::string("\0\xff\x01 (\n1 (2)\n\0\n", 14), "", 0},

    // Bad inputs. A read error fails the run at once; reading /proc/self/mem
    // from offset 0 fails with EIO (nothing is mapped there).
    {"read error", {"/proc/self/mem"}, "", "", "Error: can't read the fis file.\n", 1},
    {"read error is no end of file, verbose json", {"-vj", "/proc/self/mem"}, "", "",
     "Looking for itemsets in JSON input...\nError: can't read the fis file.\n", 1},
    // A line that is an itemset line but for its final carriage return is
    // passed through, with one warning for the first one where the block
    // starts or ends.
    {"carriage return in preamble is copied", {"@IN"}, "(5)\r\n(3)\n", "(5)\r\n(3)\n",
     cr_warning(1), 0},
    {"carriage return ends the block", {"@IN"}, "1 (2)\n3 (4)\r\n5 (6)\n",
     "1 (2)\n3 (4)\r\n5 (6)\n", cr_warning(2), 0},
    {"CRLF file: no block, one warning", {"@IN"}, "# run 1\r\n3 1 (5)\r\n(10)\r\n",
     "# run 1\r\n3 1 (5)\r\n(10)\r\n", cr_warning(2), 0},
    {"warned in the preamble, not again at the block's end", {"@IN"},
     "(5)\r\n(3)\n1 (4)\r\n", "(5)\r\n(3)\n1 (4)\r\n", cr_warning(1), 0},
    {"json line with comma and carriage return ends the block", {"-v", "-j", "@IN"},
     "{\n  \"3_1\": 5,\n  \"*\": 10,\r\n}\n", "{\n\"1_3\": 5\n  \"*\": 10,\r\n}\n",
     "Looking for itemsets in JSON input...\nFound 1 itemsets\nSorting...done\n" +
         cr_warning(3),
     0},
    {"json line without comma", {"-j", "@IN"}, "\"1\": 2,\n\"2\": 3\r\n",
     "\"1\": 2\n\"2\": 3\r\n", cr_warning(2), 0},
    // No warning: the line is no itemset line without its carriage return
    // either, or it comes after a line that ended the block.
    {"carriage return on a line that is no itemset line anyway", {"@IN"},
     "# x\r\n1 (2)\n2 (3\r\n(9)\n", "# x\r\n1 (2)\n2 (3\r\n(9)\n", "", 0},
    {"carriage return after the end of the block", {"@IN"}, "1 (2)\n2 (3)\n# m\n3 (4)\r\n",
     "2 (3)\n1 (2)\n# m\n3 (4)\r\n", "", 0},
    {"plain line with carriage return read as json", {"-j", "@IN"}, "(5)\r\n", "(5)\r\n",
     "", 0},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SetrankCli : public ::testing::TestWithParam<Case> {};

TEST_P(SetrankCli, Run) {
  const Case& c = GetParam();
  const std::string in = testsupport::make_temp_dir() + "/fis";
  testsupport::write_file(in, c.input);
  std::vector<std::string> args;
  for (const auto& a : c.args) args.push_back(testsupport::substitute(a, {{"@IN", in}}));
  const auto r = run_program(SETRANK_PATH, args, "", "", "setrank");
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, testsupport::substitute(c.err, {{"@IN", in}}));
  EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetrankCli, ::testing::ValuesIn(kCases), testsupport::CaseName());

TEST(SetrankCliLarge, VeryLongLineAndManyItemsets) {
  // A key of several megabytes, and 10^5 itemsets in reverse order.
  std::string key, want_key;
  for (int i = 300000; i > 0; --i) key += std::to_string(i) + " ";
  for (int i = 1; i <= 300000; ++i) want_key += std::to_string(i) + " ";
  std::string input = key + "(3)\n";
  for (int i = 0; i < 100000; ++i) input += std::to_string(i) + " (" + std::to_string(i) + ")\n";
  const std::string in = testsupport::make_temp_dir() + "/fis";
  testsupport::write_file(in, input);
  const auto r = run_program(SETRANK_PATH, {in});
  ASSERT_EQ(r.status, 0);
  // At support 3 the long key comes after the key "3 ".
  std::string expect;
  for (int i = 99999; i >= 4; --i) expect += std::to_string(i) + " (" + std::to_string(i) + ")\n";
  expect += "3 (3)\n" + want_key + "(3)\n2 (2)\n1 (1)\n0 (0)\n";
  EXPECT_TRUE(r.out == expect) << "output differs";
}

// Standard output and standard error into one pipe: the warning about the
// line that ends the block comes after the sorted block, just before that
// line.
TEST(SetrankCliLarge, WarningStandsBeforeItsLine) {
  const std::string in = testsupport::make_temp_dir() + "/fis";
  testsupport::write_file(in, "# x\n1 (2)\n3 (4)\n5 (6)\r\n# y\n");
  const auto r = run_program("/bin/sh", {"-c", "exec \"$0\" \"$1\" 2>&1", SETRANK_PATH, in});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, testsupport::substitute("# x\n3 (4)\n1 (2)\n" + cr_warning(4) + "5 (6)\r\n# y\n", {{"@IN", in}}));
}

TEST(SetrankCliLarge, WriteFailureIsAnError) {
  const std::string in = testsupport::make_temp_dir() + "/fis";
  testsupport::write_file(in, "# x\n1 (2)\n");
  // Standard output redirected to a full device through a shell-free exec.
  const auto r = run_program("/bin/sh", {"-c", std::string("exec \"$0\" \"$1\" >/dev/full"),
                                         SETRANK_PATH, in});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: can't write to standard output.\n");
}

}  // namespace
