#include "bit_columns.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "transaction_reader.h"

namespace fim {
namespace {

TEST(BitColumns, WordsPerColumn) {
  const struct {
    uint32_t n, words;
  } cases[] = {{0, 0}, {1, 1}, {63, 1}, {64, 1}, {65, 2}, {128, 2}, {UINT32_MAX, 67108864}};
  for (const auto& c : cases) EXPECT_EQ(column_words(c.n), c.words) << c.n;
}

// Columns of random transactions of every length around the word
// boundaries, against the item lists they were built from; the full set.
TEST(BitColumns, ColumnsHoldTheItemListsAndTheFullSetEveryTransaction) {
  std::mt19937 rng(7);
  for (uint32_t n : {1u, 2u, 63u, 64u, 65u, 127u, 128u, 129u, 200u}) {
    SCOPED_TRACE(n);
    std::string text;
    for (uint32_t t = 0; t < n; ++t) {
      for (int item = 0; item < 6; ++item)
        if (rng() % 3 == 0) text += std::to_string(item) + " ";
      text += "\n";
    }
    Database db = prepare_database(parse_transactions(text, "t.dat"), 1);
    const Database lists = db;
    const BitColumns columns(db);
    // The item lists are freed.
    EXPECT_TRUE(db.items.empty());
    EXPECT_TRUE(db.offsets.empty());
    const uint32_t words = columns.words();
    ASSERT_EQ(words, (n + 63) / 64);
    for (uint32_t j = 0; j < lists.n_items; ++j) {
      std::vector<bool> want(size_t{words} * 64, false);
      for (uint32_t t = 0; t < n; ++t)
        for (uint64_t i = lists.offsets[t]; i < lists.offsets[t + 1]; ++i)
          if (lists.items[i] == j) want[t] = true;
      const uint64_t* col = columns.column(j);
      for (uint32_t b = 0; b < words * 64; ++b)
        EXPECT_EQ((col[b / 64] >> (b % 64)) & 1, want[b] ? 1u : 0u) << "item " << j << " bit " << b;
    }
    std::vector<uint32_t> idx(words, 99);
    std::vector<uint64_t> val(words, 0);
    columns.full_set(idx.data(), val.data());
    uint32_t bits = 0;
    for (uint32_t i = 0; i < words; ++i) {
      EXPECT_EQ(idx[i], i);
      // Only the low bits of the last word: exactly transactions 0 .. n - 1.
      EXPECT_EQ(std::countr_one(val[i]), std::popcount(val[i]));
      bits += static_cast<uint32_t>(std::popcount(val[i]));
    }
    EXPECT_EQ(bits, n);
  }
}

}  // namespace
}  // namespace fim
