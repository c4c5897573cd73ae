// The memory figures of the profiling report.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "profile_report.h"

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
  // Large counters stay exact in 64-bit arithmetic.
  EXPECT_EQ(store_memory_mb(3000000000LL, 0, 0), (4.0 * 3000000000.0 + 8) / 1048576);
  // 2 N + 2 is a 32-bit int: for N = 2^30 it wraps (without undefined
  // behaviour) to -2147483646, and the negative byte count is read unsigned.
  EXPECT_EQ(cache_memory_mb(0, 0, 0, 1 << 30), (double)(uint64_t)(8 * (int64_t)-2147483646) * 9.5367431640625e-07);
}

}  // namespace
