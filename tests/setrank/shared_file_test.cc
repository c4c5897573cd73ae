// setrank with standard output and standard error sent to one file: its
// output is written in large pieces, yet every message on standard error
// must stand exactly where it stood among the output lines when each line
// was written at once. The fixtures are larger than the output buffer, so
// the messages fall between buffer loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_text.h"

namespace {

using testsupport::repeat;

// 200000 itemset lines "i (i)" in increasing order, or in the order setrank
// writes them (decreasing support): about 2.5 MB.
constexpr int kBlockLines = 200000;
std::string block(bool sorted) {
  std::string s;
  for (int k = 0; k < kBlockLines; ++k) {
    const int i = sorted ? kBlockLines - 1 - k : k;
    s += std::to_string(i) + " (" + std::to_string(i) + ")\n";
  }
  return s;
}

// About 1.2 MB of metadata lines.
const std::string kPreamble = repeat("# preamble\n", 110000);
constexpr int kPreambleLines = 110000;

std::string cr_warning(long n) {
  return "Warning: line " + std::to_string(n) +
         " of the fis file @IN ends in a carriage return, so it is not read as an "
         "itemset line and passes through unsorted; remove the carriage returns first.\n";
}

struct Case {
  const char* name;
  std::vector<std::string> options;
  std::string input;
  std::string shared;  // the file both went to; "@IN" is the input's path
  int status;
  bool memory_limit;  // run in 32 MiB of address space
};

std::vector<Case> cases() {
  const std::string sorted = block(true);
  return {
      {"warning after the sorted block, before its line",
       {},
       kPreamble + block(false) + "5 (6)\r\n# tail\n",
       kPreamble + sorted + cr_warning(kPreambleLines + kBlockLines + 1) +
           "5 (6)\r\n# tail\n",
       0, false},
      {"warning in the preamble, after the lines before it",
       {},
       kPreamble + "(5)\r\n" + block(false),
       kPreamble + cr_warning(kPreambleLines + 1) + "(5)\r\n" + sorted, 0, false},
      {"verbose: messages between preamble, block and tail",
       {"-v"},
       kPreamble + block(false) + "# tail\n",
       "Looking for itemsets in plaintext input...\n" + kPreamble + "Found " +
           std::to_string(kBlockLines) + " itemsets\nSorting...done\n" + sorted +
           "# tail\n",
       0, false},
      {"verbose json with a warning at the end of the block",
       {"-vj"},
       "{\n\"2_1\": 4,\n\"*\": 9,\n\"3\": 1,\r\n}\n",
       "Looking for itemsets in JSON input...\n{\nFound 2 itemsets\nSorting...done\n"
       "\"*\": 9,\n\"1_2\": 4\n" +
           cr_warning(4) + "\"3\": 1,\r\n}\n",
       0, false},
      // The block does not fit in memory: the preamble, copied before the
      // block was read, stays written before the error.
      {"out of memory after the preamble",
       {"-v"},
       kPreamble + repeat("(1)\n", 4 << 20),
       "Looking for itemsets in plaintext input...\n" + kPreamble +
           "Error: out of memory.\n",
       1, true},
  };
}

TEST(SetrankSharedFile, MessagesStayInPlace) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    if (c.memory_limit && !testsupport::address_limits_work()) {
      std::printf("skipped under AddressSanitizer: %s\n", c.name);
      continue;
    }
    const std::string dir = testsupport::make_temp_dir();
    const std::string in = dir + "/fis", shared = dir + "/shared";
    testsupport::write_file(in, c.input);
    std::vector<std::string> args = {"-c", "f=$1; shift; exec \"$0\" \"$@\" >\"$f\" 2>&1",
                                     SETRANK_PATH, shared};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(in);
    const auto r = c.memory_limit
                       ? testsupport::run_with_address_limit(32 * 1024, "/bin/sh", args)
                       : testsupport::run_program("/bin/sh", args);
    const std::string want = testsupport::substitute(c.shared, {{"@IN", in}});
    const std::string got = testsupport::read_file(shared);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out + r.err, "");
    // The texts are megabytes long: show where they part, not all of them.
    EXPECT_EQ(got.size(), want.size());
    const auto diff = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    const size_t at = static_cast<size_t>(diff.first - got.begin());
    EXPECT_TRUE(got == want) << "differs at byte " << at << ": got \""
                             << got.substr(at > 40 ? at - 40 : 0, 120) << "\", want \""
                             << want.substr(at > 40 ? at - 40 : 0, 120) << "\"";
  }
}

// A full device takes nothing: the run ends with the write error alone,
// whether the first write is a load of the buffer, the flush before a
// message or the one at the end.
TEST(SetrankSharedFile, FullDeviceIsAWriteError) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string input;
  } full_cases[] = {
      {"output larger than the buffer", {}, kPreamble + block(false)},
      {"flush before a warning", {}, "# x\n(5)\r\n(4)\n"},
      {"flush before the verbose messages", {"-v"}, "# x\n1 (2)\n"},
      {"flush at the end only", {}, "2 1 (3)\n"},
  };
  for (const auto& c : full_cases) {
    SCOPED_TRACE(c.name);
    const std::string in = testsupport::make_temp_dir() + "/fis";
    testsupport::write_file(in, c.input);
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" >/dev/full", SETRANK_PATH};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(in);
    const auto r = testsupport::run_program("/bin/sh", args);
    EXPECT_EQ(r.status, 1);
    const std::string verbose =
        c.options.empty() ? "" : "Looking for itemsets in plaintext input...\n";
    EXPECT_EQ(r.err, verbose + "Error: can't write to standard output.\n");
  }
}

}  // namespace
