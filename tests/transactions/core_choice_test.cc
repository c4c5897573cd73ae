#include "core_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "transaction_reader.h"

namespace fim {
namespace {

// `n` transactions: `head` first, then empty ones.
std::string padded(const std::string& head, int n) {
  std::string text = head;
  for (int t = static_cast<int>(std::count(head.begin(), head.end(), '\n')); t < n; ++t)
    text += "\n";
  return text;
}

std::string repeated(const std::string& row, int n) {
  std::string text;
  for (int t = 0; t < n; ++t) text += row;
  return text;
}

// Rows "t t+step" for t = 0 .. n - 1.
std::string rows(int n, int step) {
  std::string text;
  for (int t = 0; t < n; ++t) text += std::to_string(t) + " " + std::to_string(t + step) + "\n";
  return text;
}

TEST(CoreChoice, BitColumnsWhenNoLargerThanTheItemLists) {
  const struct {
    const char* name;
    std::string text;
    Core core;
  } cases[] = {
      {"dense rows", "1 2 3\n1 2\n2 3\n1 3\n", Core::kBitmap},
      // Items in every row leave the database: the last row differs.
      {"equal long rows but one", repeated("1 2 3 4 5 6 7 8\n", 200) + "1\n", Core::kBitmap},
      {"a chain of pairs", rows(200, 1), Core::kLists},
      {"disjoint pairs", rows(200, 1000), Core::kLists},
      // 64 transactions: one column word. Two items of 2 occurrences each:
      // 16 bytes of columns against 16 of lists, the columns taken.
      {"equal sizes", padded("1 2\n1 2\n", 64), Core::kBitmap},
      {"one occurrence less", padded("1 2\n1\n", 64), Core::kLists},
      // 65 transactions take two words per column.
      {"a partial word counts whole", padded("1 2\n1 2\n", 65), Core::kLists},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_core(prepare_database(parse_transactions(c.text, "t.dat"), 1)), c.core);
  }
}

}  // namespace
}  // namespace fim
