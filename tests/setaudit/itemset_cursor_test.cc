#include "itemset_cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

using setaudit::ItemsetCursor;
using setaudit::ItemsetGrammar;
using setaudit::KeyTable;

struct Expected {
  uint64_t support;
  std::string key;
};

// Writes `text` to a file and opens it.
void open_text(velora::LineReader& in, const std::string& text) {
  const std::string path = testsupport::make_temp_dir() + "/collection";
  testsupport::write_file(path, text);
  ASSERT_TRUE(in.open(path));
}

// Reads the block from `in` and checks it item by item against `want`, with
// the hash the table expects when a table is given.
void expect_block(velora::LineReader& in, bool json, const KeyTable* table,
                  const std::vector<Expected>& want) {
  const ItemsetGrammar grammar(json);
  ItemsetCursor cursor(in, grammar, table);
  setaudit::Itemset it;
  size_t k = 0;
  while (cursor.next(it)) {
    ASSERT_LT(k, want.size());
    EXPECT_EQ(it.support, want[k].support) << k;
    EXPECT_EQ(it.key, want[k].key) << k;
    if (table != nullptr) {
      EXPECT_EQ(it.hash, setaudit::hash_key(it.key)) << k;
    }
    ++k;
  }
  EXPECT_EQ(k, want.size());
  EXPECT_FALSE(cursor.next(it));  // the end stays the end
}

// Blocks of every length around the look-ahead and the ring, plain and JSON,
// with and without lookups, then a line of another kind: the itemsets after
// it belong to no block.
TEST(ItemsetCursor, ServesEveryLineInOrderAcrossTheRing) {
  KeyTable built;
  built.add("1_2", 0.5);
  built.build();
  const KeyTable unbuilt;
  const size_t a = ItemsetCursor::kAhead, r = ItemsetCursor::kRecordAhead;
  for (const size_t n : {size_t{0}, size_t{1}, r, r + 1, a, a + 1, a + 2,
                         size_t{63}, size_t{64}, size_t{65}, size_t{200}}) {
    for (const bool json : {false, true}) {
      for (const KeyTable* table : std::vector<const KeyTable*>{nullptr, &built, &unbuilt}) {
        SCOPED_TRACE(testing::Message() << n << (json ? " json" : " plain")
                                        << (table ? " table" : ""));
        std::string text;
        std::vector<Expected> want;
        for (size_t i = 0; i < n; ++i) {
          const std::string key = std::to_string(i) + "_" + std::to_string(i % 7);
          std::string items = key;
          for (char& c : items)
            if (c == '_') c = ' ';
          text += json ? "  \"" + key + "\": " + std::to_string(1000 - i) + ",\n"
                       : items + " (" + std::to_string(1000 - i) + ")\n";
          want.push_back({1000 - i, key});
        }
        text += json ? "}\n\"9\": 1\n" : "end\n9 (1)\n";
        velora::LineReader in;
        open_text(in, text);
        expect_block(in, json, table, want);
      }
    }
  }
}

// A key of several megabytes among short ones, a support beyond 64 bits
// (saturated), the empty plain itemset, and a last line without its line end.
TEST(ItemsetCursor, LongKeysHugeSupportsAndTheEndOfTheFile) {
  const std::string big_items = [] {
    std::string s;
    while (s.size() < (3u << 20)) s += "12345 ";
    return s;
  }();
  std::string big_key = big_items.substr(0, big_items.size() - 1);
  for (char& c : big_key)
    if (c == ' ') c = '_';
  std::string text = "1 2 (7)\n" + big_items + "(6)\n(5)\n";
  std::vector<Expected> want = {{7, "1_2"}, {6, big_key}, {5, "*"}};
  for (int i = 0; i < 80; ++i) {
    text += "3 (99999999999999999999999)\n";
    want.push_back({UINT64_MAX, "3"});
  }
  text += "4 5 (4)";
  want.push_back({4, "4_5"});
  KeyTable table;
  table.build();
  for (const KeyTable* t : std::vector<const KeyTable*>{nullptr, &table}) {
    velora::LineReader in;
    open_text(in, text);
    expect_block(in, false, t, want);
  }
}

}  // namespace

// The first line handed out whose support rises above the one before it
// (the size line's for the first line), plain and JSON, and across the ring.
TEST(ItemsetCursor, NotesTheFirstRise) {
  std::string long_block;
  for (int i = 0; i < 100; ++i)
    long_block += std::to_string(i) + " (" + std::to_string(500 - i) + ")\n";
  long_block += "7 (402)\n8 (403)\n";
  const struct {
    const char* name;
    bool json;
    uint64_t size;
    std::string text;
    ItemsetCursor::Rise want;  // place 0: none
  } cases[] = {
      {"decreasing, with equal supports", false, 5, "(5)\n1 (5)\n2 (3)\n3 (3)\n1 2 (0)\n", {}},
      {"the first line above the size line", false, 4, "(5)\n1 (3)\n", {1, 5, 4}},
      {"no size line: the first line is not compared", false, UINT64_MAX, "(9)\n(3)\n", {}},
      {"only the first of two rises", true, 9,
       "\"3\": 3,\n\"4\": 5,\n\"5\": 2,\n\"6\": 7\n}\n\"1\": 99\n", {2, 5, 3}},
      {"a rise after the end of the block is none", false, 9, "1 (3)\n#\n2 (5)\n", {}},
      {"past the ring", false, 500, long_block, {101, 402, 401}},
      {"saturated supports are equal", false, UINT64_MAX,
       "(99999999999999999999)\n1 (18446744073709551615)\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    velora::LineReader in;
    open_text(in, c.text);
    const ItemsetGrammar grammar(c.json);
    ItemsetCursor cursor(in, grammar, nullptr, c.size);
    setaudit::Itemset it;
    while (cursor.next(it)) {}
    EXPECT_EQ(cursor.first_rise().place, c.want.place);
    EXPECT_EQ(cursor.first_rise().support, c.want.support);
    EXPECT_EQ(cursor.first_rise().before, c.want.before);
  }
}

// Lines parsed ahead of the one handed out are not looked at yet: a reader
// that stops early sees no rise it has not read.
TEST(ItemsetCursor, RiseOnlyInTheLinesHandedOut) {
  velora::LineReader in;
  open_text(in, "1 (5)\n2 (1)\n3 (9)\n");
  const ItemsetGrammar grammar(false);
  ItemsetCursor cursor(in, grammar, nullptr, 5);
  setaudit::Itemset it;
  ASSERT_TRUE(cursor.next(it));
  ASSERT_TRUE(cursor.next(it));
  EXPECT_EQ(cursor.first_rise().place, 0u);
  ASSERT_TRUE(cursor.next(it));
  EXPECT_EQ(cursor.first_rise().place, 3u);
}
