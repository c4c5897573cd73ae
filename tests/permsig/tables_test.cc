// Allocation of permsig's tables: what a table holds, and the one message
// every allocation failure prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tables.h"

using namespace permsig;

namespace {

TEST(AllocTable, ZeroedOrNotAndReleasedToNull) {
  int* zeroed = alloc_table<int>(1000, "f", "zeroed", true);
  for (int i = 0; i < 1000; i++) ASSERT_EQ(zeroed[i], 0) << i;
  double* row = alloc_row<double>(3, "f", "row", 7, false);
  row[2] = 1.5;  // writable to its last entry
  release(zeroed);
  release(row);
  EXPECT_EQ(zeroed, nullptr);
  EXPECT_EQ(row, nullptr);
}

TEST(AllocTableDeathTest, FailureMessageNamesRoutineArrayAndRow) {
  // A size no address space holds fails before the allocator is asked, in
  // both the malloc and the calloc form.
  const size_t too_many = SIZE_MAX / sizeof(double) + 1;
  const struct {
    const char* what;
    void (*alloc)(size_t);
    const char* message;
  } cases[] = {
      {"table", [](size_t c) { alloc_table<double>(c, "wy_init", "sl1", false); },
       "Error in function wy_init: couldn't allocate memory for array sl1\n"},
      {"zeroed table", [](size_t c) { alloc_table<double>(c, "init_frequent_patterns", "frq_cnt", true); },
       "Error in function init_frequent_patterns: couldn't allocate memory for array frq_cnt\n"},
      {"row", [](size_t c) { alloc_row<double>(c, "fisher_pval", "pval_cache", 12, false); },
       "Error in function fisher_pval: couldn't allocate memory for array pval_cache[12]\n"},
      {"part of a row",
       [](size_t c) { alloc_row<double>(c, "allocate_space_next_read", "trans_per_frq", 4, false, "[0]"); },
       "Error in function allocate_space_next_read: couldn't allocate memory for array trans_per_frq[4][0]\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(c.alloc(too_many), testing::ExitedWithCode(1), testing::StrEq(c.message)) << c.what;
  }
}

}  // namespace
