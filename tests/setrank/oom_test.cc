// setrank when memory runs out: run under a small address-space limit, an
// input whose itemset block (or one line of it) does not fit ends the run
// with one error line and status 1, and nothing goes to standard output.
// The inputs have no preamble, which would have been copied already.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"

namespace {

using testsupport::repeat;

// setrank itself runs in about 8 MiB of address space.
constexpr size_t kLimitKiB = 32 * 1024;

TEST(SetrankOutOfMemory, ErrorLineStatusOneNoOutput) {
  if (!testsupport::address_limits_work()) GTEST_SKIP() << "no address-space limit here";
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string input;
    std::string out, err;
    int status;
  } cases[] = {
      // The limit alone lets a small collection through.
      {"small collection", {}, "2 1 (3)\n(4)\n", "(4)\n1 2 (3)\n", "", 0},
      // 16 bytes per itemset beside its key: 4 times the input and more.
      {"plain block larger than memory", {}, repeat("(1)\n", 4 << 20), "",
       "Error: out of memory.\n", 1},
      {"json block larger than memory", {"-j"}, repeat("\"*\": 1,\n", 3 << 20), "",
       "Error: out of memory.\n", 1},
      // The line reader holds a whole line.
      {"one line larger than memory", {}, repeat("1 ", 20 << 20) + "(1)\n", "",
       "Error: out of memory.\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = testsupport::make_temp_dir() + "/fis";
    testsupport::write_file(in, c.input);
    std::vector<std::string> args = c.options;
    args.push_back(in);
    const auto r = testsupport::run_with_address_limit(kLimitKiB, SETRANK_PATH, args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
}

}  // namespace
