#include "key_normaliser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using setaudit::ItemsetGrammar;

std::string key_of(bool json, const std::string& line) {
  velora::ItemsetMatch m;
  const ItemsetGrammar g(json);
  EXPECT_TRUE(g.match(line, m)) << line;
  std::string out = "pre:";  // keys are appended
  g.append_key(m, out);
  return out.substr(4);
}

TEST(ItemsetGrammar, NormalisedKeys) {
  EXPECT_EQ(key_of(false, "1 2 3 (5)"), "1_2_3");
  EXPECT_EQ(key_of(false, "4 7 (30)"), key_of(true, "\"4_7\": 30"));
  EXPECT_EQ(key_of(false, "(5)"), "*");
  EXPECT_EQ(key_of(true, "  \"*\": 5,"), "*");
  EXPECT_EQ(key_of(false, "07 1 (1)"), "07_1");  // no reordering, zeros kept
  EXPECT_EQ(key_of(true, "\"2_1\": 1"), "2_1");
}

// The word-at-a-time replacement against the obvious loop, for every length
// around the word size and items of every width.
TEST(ItemsetGrammar, SpacesToUnderscoresAtEveryLength) {
  for (int width = 1; width <= 4; ++width) {
    std::string items;
    for (int i = 0; items.size() < 40; ++i)
      items += std::to_string(i % 10).append(width - 1, '9') + " ";
    for (size_t n = 0; n <= items.size(); ++n) {
      const std::string src = items.substr(0, n);
      std::string got(n, '?'), want = src;
      ItemsetGrammar::copy_spaces_to_underscores(src.data(), got.data(), n);
      for (char& c : want)
        if (c == ' ') c = '_';
      EXPECT_EQ(got, want) << width << " " << n;
    }
  }
}

}  // namespace
