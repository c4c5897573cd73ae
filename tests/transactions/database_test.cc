#include "database.h"

#include <gtest/gtest.h>

#include <vector>

namespace fim {
namespace {

TEST(Database, KeepsFrequentItemsOrderedBySupport) {
  // Raw items (dense ids in first-appearance order): 10 -> 0, 20 -> 1,
  // 30 -> 2, 40 -> 3, 50 -> 4. Supports: 10:4 (every transaction), 20:3,
  // 30:2, 40:1, 50:2.
  Transactions tr = parse_transactions(
      "10 20 30\n10 20 40 50\n10 30 50\n10 20\n", "t.dat");
  const Database db = prepare_database(std::move(tr), 2);
  EXPECT_EQ(db.n_transactions, 4u);
  // 10 is in every transaction and 40 is infrequent: both go. 30 and 50
  // tie at support 2 and keep their order of appearance.
  ASSERT_EQ(db.n_items, 3u);
  EXPECT_EQ(db.support, (std::vector<uint32_t>{2, 2, 3}));
  // New ids: 30 -> 0, 50 -> 1, 20 -> 2.
  EXPECT_EQ(db.offsets, (std::vector<uint64_t>{0, 2, 4, 6, 7}));
  EXPECT_EQ(db.items, (std::vector<uint32_t>{0, 2, 1, 2, 0, 1, 2}));
  // The values stay known for the itemset output.
  EXPECT_EQ(db.item_value, (std::vector<uint64_t>{30, 50, 20}));
  EXPECT_EQ(db.common_items, (std::vector<uint64_t>{10}));
}

TEST(Database, ItemsOfEveryTransactionAreKeptAsValuesAscending) {
  Transactions tr = parse_transactions(
      "900 7 18446744073709551615\n18446744073709551615 7 900 3\n", "t.dat");
  const Database db = prepare_database(std::move(tr), 1);
  EXPECT_EQ(db.common_items,
            (std::vector<uint64_t>{7, 900, UINT64_MAX}));
  EXPECT_EQ(db.item_value, (std::vector<uint64_t>{3}));
}

TEST(Database, EmptyTransactionsKeepTheirPlace) {
  Transactions tr = parse_transactions("\n1\n\n1 2\n", "t.dat");
  const Database db = prepare_database(std::move(tr), 1);
  EXPECT_EQ(db.n_transactions, 4u);
  EXPECT_EQ(db.offsets, (std::vector<uint64_t>{0, 0, 1, 1, 3}));
  EXPECT_EQ(db.support, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(db.items, (std::vector<uint32_t>{1, 0, 1}));
}

}  // namespace
}  // namespace fim
