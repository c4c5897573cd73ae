/*
 * Checks the texts ItemText keeps for a database's items. Small inputs go through
 * parse_transactions and prepare_database, and the slots are compared with literal strings by rank
 * and then by database item id.
 */
#include "item_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transaction_reader.h"

namespace fim {
namespace {

TEST(ItemText, DecimalText) {
  const struct {
    uint64_t v;
    const char* text;
  } cases[] = {{0, "0"}, {9, "9"}, {10, "10"}, {4294967296u, "4294967296"},
               {UINT64_MAX, "18446744073709551615"}};
  for (const auto& c : cases) {
    // UINT64_MAX has 20 digits, so 24 bytes are enough. The result is read by the returned length,
    // not up to a terminator.
    char buf[24];
    const int n = put_decimal(c.v, buf);
    EXPECT_EQ(std::string(buf, n), c.text);
  }
}

// Ranks follow the values, common items (in every row) among them; every
// slot holds the text, the separator and, in its last byte, the length.
TEST(ItemText, TextOfEveryRankInValueOrder) {
  // 9 stands in all three rows and becomes the common item; with minimum support 1 the other four
  // values stay as database items.
  const Database db = prepare_database(
      parse_transactions("100 9 7\n9 7 18446744073709551615\n9 5000000000\n", "t.dat"), 1);
  const std::vector<std::string> want = {"7", "9", "100", "5000000000", "18446744073709551615"};
  for (char sep : {' ', '_'}) {
    SCOPED_TRACE(std::string(1, sep));
    const ItemText t(db, sep);
    ASSERT_EQ(t.size(), want.size());
    uint64_t total = 0;
    for (uint32_t r = 0; r < t.size(); ++r) {
      EXPECT_EQ(std::string(t.slot(r), t.length(r)), want[r] + sep);
      EXPECT_EQ(static_cast<unsigned char>(t.slot(r)[ItemText::kSlot - 1]), t.length(r));
      total += t.length(r);
    }
    EXPECT_EQ(t.total_length(), total);
    EXPECT_EQ(t.common_ranks(), std::vector<uint32_t>{1});
    // Database ids follow support, ranks follow values, so rank() has to translate: 7 has the
    // highest support, 2, and so the last id, 3, but rank 0.
    for (uint32_t i = 0; i < db.n_items; ++i)
      EXPECT_EQ(std::string(t.slot(t.rank(i)), t.item_length(i)),
                std::to_string(db.item_value[i]) + sep);
  }
}

TEST(ItemText, NoItems) {
  const Database db = prepare_database(parse_transactions("\n\n", "t.dat"), 1);
  const ItemText t(db, ' ');
  EXPECT_EQ(t.size(), 0u);
  EXPECT_EQ(t.total_length(), 0u);
  EXPECT_TRUE(t.common_ranks().empty());
}

}  // namespace
}  // namespace fim
