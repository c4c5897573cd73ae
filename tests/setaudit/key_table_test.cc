/*
 * Exercises a key table through its cycle of adding, building and then looking up. In these tests
 * every add() comes before build(), and take(), contains() and sorted_entries() come after it.
 * Small cases have their results written out; a larger random one runs the same operations on a
 * standard map and compares the two. The last case uses keys of megabytes.
 */
#include "key_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>

namespace {

using setaudit::KeyTable;

TEST(KeyTable, FirstValueOfAKeyStaysAndTakeRemoves) {
  // A table built without any keys must still answer lookups.
  KeyTable t;
  t.build();
  double v = -1;
  EXPECT_TRUE(t.empty());
  EXPECT_FALSE(t.take("1", v));

  KeyTable u;
  u.add("1_2", 0.5);
  u.add("2_1", 0.25);  // keys are exact text
  u.add("1_2", 0.7);   // a second copy: dropped
  // The empty string is a key like any other, so the four adds leave three entries.
  u.add("", 1.0);
  u.build();
  EXPECT_EQ(u.size(), 3u);
  ASSERT_TRUE(u.take("1_2", v));
  EXPECT_EQ(v, 0.5);
  EXPECT_FALSE(u.take("1_2", v));  // a key is taken at most once
  EXPECT_FALSE(u.contains("1_2"));
  EXPECT_TRUE(u.contains("2_1"));
  EXPECT_TRUE(u.contains(""));
  EXPECT_FALSE(u.contains("1"));
  EXPECT_EQ(u.size(), 2u);
}

TEST(KeyTable, SortedEntriesInByteOrder) {
  KeyTable t;
  // Keys that tie on their first 8 bytes, or are a prefix of one another.
  for (const char* k : {"3", "10", "1_2", "*", "1", "2_10", "2_9", "3", "12345678_1",
                        "12345678", "1234567", "123456789", "12345679", "12345678_0",
                        "1234567890123456", "1234567890123456_7", "123456789012345",
                        "1234567890123456_10", "1234567890123457"})
    t.add(k, static_cast<double>(std::string(k).size()));
  // Each value is the length of its key, so the loop below can tell whether sorting kept keys and
  // values paired.
  t.build();
  double v;
  t.take("1", v);
  const auto e = t.sorted_entries();
  std::vector<std::string> keys;
  for (const auto& [k, val] : e) {
    keys.emplace_back(k);
    EXPECT_EQ(val, static_cast<double>(k.size()));
  }
  // Bytes decide, not numbers: 2_10 comes before 2_9, and since '_' is greater than any digit,
  // 12345678_0 follows the longer keys that go on with 9. The second 3 was dropped, and 1 is
  // absent because it was taken.
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "*", "10", "1234567", "12345678", "123456789", "123456789012345",
                      "1234567890123456", "1234567890123456_10", "1234567890123456_7",
                      "1234567890123457", "12345678_0", "12345678_1", "12345679", "1_2",
                      "2_10", "2_9", "3"}));
}

// Many keys with repeats, short and long, against a standard map: the same
// entries after building, the same answers to lookups with removal (some of
// absent keys), the same entries left.
TEST(KeyTable, AgreesWithAStandardMap) {
  // The fixed seed makes every run use the same keys.
  std::mt19937_64 rng(7);
  // The first number has only 20000 values and a quarter of the keys have no further items, so the
  // largest run is bound to repeat keys.
  auto random_key = [&] {
    std::string k = std::to_string(rng() % 20000);
    const int items = static_cast<int>(rng() % 4);
    for (int i = 0; i < items; ++i) {
      k += '_';
      k += std::to_string(rng() % 300);
    }
    if (rng() % 500 == 0) k += std::string(200 + rng() % 400, '7');  // long key
    return k;
  };
  for (const int n : {0, 1, 11, 12, 13, 5000, 150000}) {
    SCOPED_TRACE(n);
    KeyTable t;
    std::unordered_map<std::string, double> ref;
    for (int i = 0; i < n; ++i) {
      const std::string k = random_key();
      t.add(k, static_cast<double>(i));
      // emplace leaves an existing entry alone, which matches the table's rule that the first
      // value stays.
      ref.emplace(k, static_cast<double>(i));
    }
    t.build();
    ASSERT_EQ(t.size(), ref.size());
    for (int i = 0; i < n; ++i) {
      // Drawn afresh from the same generator, so a lookup may meet a key that is present, was
      // never added or has already been taken.
      const std::string k = random_key();
      double got = -1;
      const auto it = ref.find(k);
      ASSERT_EQ(t.take(k, got), it != ref.end()) << k;
      if (it != ref.end()) {
        EXPECT_EQ(got, it->second);
        // Mirrors the removal done by take(), so a later draw of this key is expected to fail in
        // both.
        ref.erase(it);
      }
    }
    ASSERT_EQ(t.size(), ref.size());
    const auto entries = t.sorted_entries();
    ASSERT_EQ(entries.size(), ref.size());
    for (const auto& [k, v] : entries) EXPECT_EQ(ref.at(std::string(k)), v);
    std::vector<std::string> want, got;
    for (const auto& [k, v] : ref) want.push_back(k);
    // The map has no order of its own. std::string compares bytes as unsigned, the order asked of
    // sorted_entries().
    std::sort(want.begin(), want.end());
    for (const auto& [k, v] : entries) got.emplace_back(k);
    EXPECT_EQ(got, want);
  }
}

TEST(KeyTable, KeysOfSeveralMegabytes) {
  KeyTable t;
  const std::string big(3 << 20, '5');
  std::string big2 = big;
  // The two long keys have equal length and differ only in their last byte, so a comparison that
  // stopped early would confuse them.
  big2.back() = '6';
  t.add(big, 1.5);
  t.add("1", 2.5);  // short records go on after a long one
  t.add(big2, 3.5);
  // A repeat of the first long key, whose value 1.5 must survive.
  t.add(big, 0);
  t.build();
  EXPECT_EQ(t.size(), 3u);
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
