// The memory figures of the profiling report.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "profile_report.h"

using namespace permsig;

namespace {

std::string f6(double v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%f", v);
  return buf;
}

TEST(MemoryFigures, StoreAndCacheSizes) {
  // N = 9, 3 lists, 12 indices: 152 bytes.
  EXPECT_EQ(store_memory_mb(12, 3, 9), 152.0 / 1048576);
  EXPECT_EQ(f6(store_memory_mb(12, 3, 9)), "0.000145");
  // N = 9, n = 4, 1 p-value row and 2 hypergeometric rows: 280 bytes.
  EXPECT_EQ(cache_memory_mb(1, 2, 4, 9), 280.0 / 1048576);
  EXPECT_EQ(f6(cache_memory_mb(1, 2, 4, 9)), "0.000267");
}

TEST(MemoryFigures, WorkedExamples) {
  // Each figure worked out by hand, in bytes and as the report prints it.
  const struct {
    const char* what;
    double mb;
    double want;
    const char* printed;
  } cases[] = {
      // 4 x (10^6 + 2 x (50000 + 1001)) = 4408008 bytes.
      {"store of 50000 lists, N = 1000", store_memory_mb(1000000, 50000, 1000), 4.20380401611328125, "4.203804"},
      // 8 x ((3 + 4) x 11 + 202) = 2232 bytes.
      {"caches of 7 rows, n = 10, N = 100", cache_memory_mb(3, 4, 10, 100), 0.00212860107421875, "0.002129"},
      // 4 x (3 x 10^9 + 2) bytes: beyond 32 bits, exact.
      {"store of 3 x 10^9 indices", store_memory_mb(3000000000LL, 0, 0), 11444.09180450439453125, "11444.091805"},
      // For N = 2^30, 2 N + 2 wraps in 32 bits to -2147483646; 8 times that,
      // read unsigned, is 2^64 - 17179869168 bytes, 2^44 - 2^14 MB as a double.
      {"caches of N = 2^30", cache_memory_mb(0, 0, 0, 1 << 30), 17592186028032.0, "17592186028032.000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.mb, c.want) << c.what;
    EXPECT_EQ(f6(c.mb), c.printed) << c.what;
  }
}

}  // namespace
