#include "key_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>

namespace {

using setaudit::KeyTable;

TEST(KeyTable, InsertKeepsTheFirstValueAndTakeRemoves) {
  KeyTable t;
  EXPECT_TRUE(t.empty());
  double v = -1;
  EXPECT_FALSE(t.take("1_2", v));
  EXPECT_TRUE(t.insert("1_2", 0.5));
  EXPECT_FALSE(t.insert("1_2", 0.7));  // already there: unchanged
  EXPECT_TRUE(t.insert("2_1", 0.25));  // keys are exact text
  EXPECT_TRUE(t.insert("", 1.0));
  EXPECT_EQ(t.size(), 3u);
  ASSERT_TRUE(t.take("1_2", v));
  EXPECT_EQ(v, 0.5);
  EXPECT_FALSE(t.take("1_2", v));  // a key is taken at most once
  EXPECT_FALSE(t.contains("1_2"));
  EXPECT_TRUE(t.contains("2_1"));
  EXPECT_TRUE(t.contains(""));
  EXPECT_EQ(t.size(), 2u);
  // After removal the key can come back.
  EXPECT_TRUE(t.insert("1_2", 0.9));
  ASSERT_TRUE(t.take("1_2", v));
  EXPECT_EQ(v, 0.9);
}

TEST(KeyTable, SortedEntriesInByteOrder) {
  KeyTable t;
  for (const char* k : {"3", "10", "1_2", "*", "1", "2_10", "2_9"})
    t.insert(k, static_cast<double>(std::string(k).size()));
  double v;
  t.take("1", v);
  const auto e = t.sorted_entries();
  std::vector<std::string> keys;
  for (const auto& [k, val] : e) {
    keys.emplace_back(k);
    EXPECT_EQ(val, static_cast<double>(k.size()));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"*", "10", "1_2", "2_10", "2_9", "3"}));
}

// Random insertions and removals against a standard map, across many
// growths and with tombstones, short and long keys.
TEST(KeyTable, AgreesWithAStandardMap) {
  std::mt19937_64 rng(7);
  KeyTable t;
  std::unordered_map<std::string, double> ref;
  auto random_key = [&] {
    std::string k = std::to_string(rng() % 5000);
    const int items = static_cast<int>(rng() % 4);
    for (int i = 0; i < items; ++i) k += "_" + std::to_string(rng() % 300);
    if (rng() % 500 == 0) k += std::string(200 + rng() % 400, '7');  // long key
    return k;
  };
  for (int step = 0; step < 200000; ++step) {
    const std::string k = random_key();
    if (rng() % 3 != 0) {
      const double v = static_cast<double>(step);
      const bool fresh = ref.emplace(k, v).second;
      ASSERT_EQ(t.insert(k, v), fresh) << k;
    } else {
      double got = -1;
      const auto it = ref.find(k);
      ASSERT_EQ(t.take(k, got), it != ref.end()) << k;
      if (it != ref.end()) {
        EXPECT_EQ(got, it->second);
        ref.erase(it);
      }
    }
    ASSERT_EQ(t.size(), ref.size());
  }
  const auto entries = t.sorted_entries();
  ASSERT_EQ(entries.size(), ref.size());
  for (const auto& [k, v] : entries) EXPECT_EQ(ref.at(std::string(k)), v);
}

TEST(KeyTable, KeysOfSeveralMegabytes) {
  KeyTable t;
  const std::string big(3 << 20, '5');
  std::string big2 = big;
  big2.back() = '6';
  EXPECT_TRUE(t.insert(big, 1.5));
  EXPECT_TRUE(t.insert("1", 2.5));  // short records go on after a long one
  EXPECT_TRUE(t.insert(big2, 3.5));
  EXPECT_FALSE(t.insert(big, 0));
  double v;
  ASSERT_TRUE(t.take(big2, v));
  EXPECT_EQ(v, 3.5);
  ASSERT_TRUE(t.take("1", v));
  EXPECT_EQ(v, 2.5);
  ASSERT_TRUE(t.take(big, v));
  EXPECT_EQ(v, 1.5);
  EXPECT_TRUE(t.empty());
}

}  // namespace
