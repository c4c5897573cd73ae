// The basket encoder against a brute-force reading of generated baskets
// (blanks and a delimiter, names with blanks around them, repeated names,
// empty lines and names, carriage returns, multi-byte names), and its
// errors.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "encoded.h"
#include "errors.h"
#include "run_program.h"
#include "test_text.h"

namespace {

TEST(BasketEncoder, MatchesABruteForceReadingOfGeneratedBaskets) {
  const std::vector<std::string> kNames = {"milk", "bread", "caf\xc3\xa9", "x=1", "\"q\"", "a\\b",
                                           "*", "\xf0\x9f\x8d\x9e"};
  std::mt19937 gen(11);
  for (int round = 0; round < 200; ++round) {
    const bool blanks = round % 2;
    const char delimiter = round % 4 == 1 ? ',' : ';';
    std::string text;
    std::vector<std::set<std::string>> expected;
    const int lines = static_cast<int>(gen() % 12);
    for (int l = 0; l < lines; ++l) {
      std::set<std::string> basket;
      const int n = static_cast<int>(gen() % 6);
      for (int k = 0; k < n; ++k) {
        // Blanks around a name, and a name of its own made of one blank
        // only (skipped) between delimiters.
        const std::string pad = gen() % 3 == 0 ? " \t" : "";
        const std::string name = gen() % 8 == 0 ? "" : kNames[gen() % kNames.size()];
        if (!name.empty()) basket.insert(name);
        if (k) text += blanks ? (gen() % 2 ? " " : "\t ") : std::string(1, delimiter);
        text += pad + name + pad;
      }
      text += gen() % 4 == 0 ? "\r\n" : "\n";
      expected.push_back(basket);
    }
    SCOPED_TRACE(testsupport::readable(text));
    setcode::BasketOptions o;
    o.path = testsupport::write_temp_file(text, "baskets");
    o.blank_delimiter = blanks;
    o.delimiter = delimiter;
    EXPECT_EQ(setcode_test::named_rows(setcode_test::encode(o)), expected);
  }
}

TEST(BasketEncoder, ErrorsNameTheLineAndColumn) {
  const struct {
    std::string text, error;
    uint64_t max_rows;
  } kCases[] = {
      {"a b\nc \xe2\x82\n", "line 2, column 3: invalid UTF-8", UINT32_MAX},
      {"a\n\nb\n", "line 3: more than 2 lines (transactions are numbered in 32 bits)", 2},
  };
  for (const auto& c : kCases) {
    setcode::BasketOptions o;
    o.path = testsupport::write_temp_file(c.text, "baskets");
    o.max_rows = c.max_rows;
    try {
      setcode_test::encode(o);
      ADD_FAILURE() << "no error for " << testsupport::readable(c.text);
    } catch (const setcode::Error& e) {
      EXPECT_EQ(std::string(e.what()), "Error: " + o.path + ", " + c.error);
    }
  }
}

}  // namespace
