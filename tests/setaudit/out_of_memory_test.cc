// setaudit under an address-space limit (RLIMIT_AS, set in the child before
// it starts the program): inputs too large to load under
// the limit end the run with "Error: out of memory.", status 1 and nothing on
// standard output. A small pair runs to completion under the same limit, so
// the failure is the loading's, not the start-up's.
//
// AddressSanitizer reserves far more address space than such a limit allows:
// the test is skipped in sanitizer builds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "run_program.h"

namespace {

const std::string kExe = SETAUDIT_PATH;

// A limit of 32 MiB: about three times what a small run needs.
constexpr int kLimitKiB = 32 << 10;

// theta 0.5, eps 0.25; a sample of one transaction.
const std::string kApHead = "minimum_frequency: 0.5\neps: 0.25\n(1)\n";

// `n` distinct one-item itemsets of support 1: about 10 bytes a line, and
// three times that loaded (record, slot, arena growth).
std::string many_itemsets(int n) {
  std::string s;
  s.reserve(static_cast<size_t>(n) * 11);
  for (int i = 0; i < n; ++i) s += std::to_string(i) + " (1)\n";
  return s;
}

testsupport::RunResult run_limited(const std::string& gt, const std::string& ap) {
  const std::string dir = testsupport::make_temp_dir();
  testsupport::write_file(dir + "/gt", gt);
  testsupport::write_file(dir + "/ap", ap);
  return testsupport::run_program_with_memory_limit(uint64_t{kLimitKiB} << 10, kExe,
                                                    {"gt", "ap"}, dir);
}

TEST(OutOfMemory, LoadingBeyondTheAddressSpaceLimitFails) {
  if (!testsupport::address_limits_work()) GTEST_SKIP() << "no address-space limit here";
  const auto small = run_limited("(1)\n1 (1)\n", kApHead + "1 (1)\n");
  ASSERT_EQ(small.status, 0) << small.err;
  ASSERT_NE(small.out, "");

  const std::string big_items = [] {
    std::string s;
    while (s.size() < (20u << 20)) s += "1234567 ";
    return s;
  }();
  struct Case {
    const char* name;
    std::string gt, ap;
  } cases[] = {
      {"two million approximate itemsets", "(1)\n1 (1)\n", kApHead + many_itemsets(2000000)},
      {"an approximate itemset of 20 MiB", "(1)\n1 (1)\n", kApHead + big_items + "(1)\n"},
      {"two million false negatives", "(1)\n" + many_itemsets(2000000),
       kApHead + "0 1 (1)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = run_limited(c.gt, c.ap);
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: out of memory.\n");
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
