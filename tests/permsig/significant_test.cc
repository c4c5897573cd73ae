// Order of the table of significant itemsets.
#include "significant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace permsig;

namespace {

// A row from its p-value, support and items; the items go to `pool`.
SignificantRow row(double p, int x, const std::vector<uint64_t>& items,
                   std::vector<uint64_t>& pool, double log10_p = 0) {
  // The offset is pool.size() as it stands before the items go in, so the row must be built before
  // the insert. In a fresh pool the first row starts at 0 and a second one starts after the first
  // row's items.
  SignificantRow r{p, x, 0, pool.size(), items.size(), log10_p};
  pool.insert(pool.end(), items.begin(), items.end());
  return r;
}

TEST(SignificantOrder, PValueThenSupportThenItems) {
  struct Case {
    const char* what;
    double p1;
    int x1;
    std::vector<uint64_t> items1;
    double p2;
    int x2;
    std::vector<uint64_t> items2;
    // Cases that leave these out tie at 0, so the logarithms have no say in them.
    double log1 = 0, log2 = 0;  // log10 of the p-values
  };
  // In every case the first row comes first.
  const std::vector<Case> cases = {
      {"smaller p-value first, whatever the support", 1e-5, 2, {9}, 2e-5, 7, {1}},
      {"smaller p-value first, whatever the items", 0.01, 3, {5}, 0.0100000001, 3, {1}},
      {"equal p-values: larger support first", 0.25, 6, {9}, 0.25, 5, {1}},
      {"equal p-value and support: items as numbers, not text", 0.25, 3, {2, 9}, 0.25, 3, {2, 10}},
      {"first differing item decides", 0.25, 3, {1, 7, 100}, 0.25, 3, {1, 8, 2}},
      {"a proper prefix first", 0.25, 3, {2, 9}, 0.25, 3, {2, 9, 11}},
      {"the empty itemset before any other", 0.25, 3, {}, 0.25, 3, {0}},
      {"full 64-bit items", 0.25, 3, {18446744073709551614ull}, 0.25, 3, {18446744073709551615ull}},
      {"both 0 as doubles: smaller log10 p-value first, whatever the support", 0, 5, {9}, 0, 900,
       {1}, -1294.3, -325.1},
      {"both 0 and equal log10 p-values: larger support first", 0, 9, {9}, 0, 8, {1}, -400, -400},
      {"a p-value of 0 before any other, whatever the logarithms", 0, 5, {9}, 4.9e-324, 900, {1},
       -322, -400},
      {"p-values above 0: the logarithms do not decide", 1e-5, 2, {9}, 2e-5, 7, {1}, -4, -5},
  };
  for (const auto& c : cases) {
    std::vector<uint64_t> pool;
    SignificantRow a = row(c.p1, c.x1, c.items1, pool, c.log1);
    SignificantRow b = row(c.p2, c.x2, c.items2, pool, c.log2);
    // A row holds an offset and a length, not a pointer, so adding b's items may move the pool
    // without harming a. For the same reason pool.data() is read after both rows are in.
    EXPECT_TRUE(row_before(a, b, pool.data())) << c.what;
    // The swapped call catches a comparison that answers true both ways, which the first check
    // alone would let through.
    EXPECT_FALSE(row_before(b, a, pool.data())) << c.what;
  }
  // A row never comes before itself (a strict order, as sorting needs).
  std::vector<uint64_t> pool;
  // The two rows hold equal items at different offsets, 0 and 2, so a comparison that looked at
  // the position in the pool would be caught here.
  SignificantRow a = row(0.5, 4, {3, 4}, pool);
  SignificantRow b = row(0.5, 4, {3, 4}, pool);
  EXPECT_FALSE(row_before(a, b, pool.data()));
  EXPECT_FALSE(row_before(b, a, pool.data()));
}

}  // namespace
