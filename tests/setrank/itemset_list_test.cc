/*
 * Checks the order in which an ItemsetList hands back its entries: decreasing support, then
 * shorter key, then order of insertion. The helper takes each pair through key_space, a copy and
 * add, then calls sort and collects with for_each.
 */
#include "itemset_list.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, velora::count>>;

Pairs sorted(const Pairs& in) {
  setrank::ItemsetList list;
  for (const auto& [key, supp] : in) {
    char* at = list.key_space(key.size());
    key.copy(at, key.size());
    // add is given the end of the copied key.
    list.add(at + key.size(), supp);
  }
  list.sort();
  Pairs out;
  list.for_each([&](std::string_view k, velora::count s) { out.emplace_back(k, s); });
  return out;
}

TEST(ItemsetList, SupportThenKeyLengthThenInputOrder) {
  const Pairs in = {{"1 3 ", 5}, {"", 10}, {"2 ", 5}, {"1 ", 7}, {"4 ", 5},
                    {"1000 ", 5}, {"1 2 ", 5}, {"", 5}, {"9 ", 18446744073709551615ull}};
  const Pairs want = {{"9 ", 18446744073709551615ull}, {"", 10}, {"1 ", 7}, {"", 5},
                      {"2 ", 5}, {"4 ", 5}, {"1 3 ", 5}, {"1 2 ", 5}, {"1000 ", 5}};
  EXPECT_EQ(sorted(in), want);
}

TEST(ItemsetList, KeysLongerThanTheLengthField) {
  // Keys of 16 MiB and more keep their order by real length.
  const std::string a(size_t{1} << 24, '1'), b((size_t{1} << 24) + 5, '2'),
      c((size_t{1} << 24) + 1, '3');
  // Modulo 2^24 the lengths of a, b and c are 0, 5 and 1, which would put a before "7".
  const Pairs in = {{b, 3}, {a, 3}, {"7", 3}, {c, 3}, {b, 4}};
  const Pairs want = {{b, 4}, {"7", 3}, {a, 3}, {c, 3}, {b, 3}};
  EXPECT_EQ(sorted(in), want);
}

}  // namespace
