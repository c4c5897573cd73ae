// The miner when memory runs out: run under a small address-space limit, it
// ends with "Error: out of memory" and status 1, writes nothing to standard
// output, and leaves no partial output file, whether memory runs out while
// reading the transactions (the output file is not opened yet) or once the
// output file is open.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "run_program.h"

namespace {

using testsupport::repeat;

const std::string kProg = FIM_CLOSED_PATH;

// The miner itself runs in about 6 MiB of address space. Two million
// one-item transactions take about 32 MiB to read and 28 MiB more once the
// output file is open (the text of every transaction index, 16 bytes each):
// the limit lies between the two.
constexpr size_t kLimitKiB = 46 * 1024;

TEST(OutOfMemory, ErrorLineStatusOneNoPartialFile) {
  if (!testsupport::address_limits_work()) GTEST_SKIP() << "no address-space limit here";
  const struct {
    const char* name;
    std::string transactions;
    const char* old_output;  // content of an output file there before, or null
    bool output_written;     // the run succeeds and writes its output file
  } cases[] = {
      // The limit alone lets a small data set through.
      {"small data set", "1 2\n2 3\n", nullptr, true},
      // Sixteen million items to hold.
      {"transactions larger than memory", repeat("1 2 3 4 5 6 7 8\n", 2 << 20), nullptr, false},
      {"transactions larger than memory, output file there before",
       repeat("1 2 3 4 5 6 7 8\n", 2 << 20), "old content\n", false},
      {"index texts larger than memory", repeat("1\n", 2'000'000), nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = testsupport::make_temp_dir();
    const std::string out = dir + "/out.txt";
    testsupport::write_file(dir + "/t.dat", c.transactions);
    if (c.old_output) testsupport::write_file(out, c.old_output);
    const auto r = testsupport::run_with_address_limit(
        kLimitKiB, kProg, {"1", "3000000", out, dir + "/t.dat"});
    EXPECT_EQ(r.out, "");
    if (c.output_written) {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(testsupport::read_file(out), "0,1\n0\n1\n");
      continue;
    }
    EXPECT_EQ(r.err, "Error: out of memory\n");
    EXPECT_EQ(r.status, 1);
    if (c.old_output) {
      // Memory ran out before the file was opened: it is left alone.
      EXPECT_EQ(testsupport::read_file(out), c.old_output);
    } else {
      EXPECT_FALSE(std::ifstream(out).good());
    }
  }
}

}  // namespace
