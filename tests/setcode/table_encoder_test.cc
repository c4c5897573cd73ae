// The table encoder against a brute-force reading of generated tables
// (every quoting case in the cells, missing cells, numeric columns with and
// without -b, a class column by value and by the rarer value), and its
// parts: the numbers it takes for numeric, the intervals it cuts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "csv_reader.h"
#include "encoded.h"
#include "errors.h"
#include "run_program.h"
#include "table_encoder.h"
#include "test_text.h"

namespace {

using setcode_test::encode;
using setcode_test::named_rows;

// Quotes a field only when it holds a comma, a quote or a line-break byte, and doubles inner
// quotes: a"b becomes "a""b".
std::string csv_field(const std::string& f) {
  if (f.find_first_of(",\"\r\n") == std::string::npos) return f;
  std::string q = "\"";
  for (char c : f) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// A generated table kept as plain cells, so that the expected result can be worked out without the
// CSV reader. `numeric` runs parallel to `names`, and each row has one cell per name.
struct Table {
  std::vector<std::string> names;
  std::vector<bool> numeric;
  std::vector<std::vector<std::string>> rows;
  std::string csv() const {
    std::string t;
    // The lambda puts the header in front of the rows as pointers, so one loop writes both without
    // copying cells.
    for (const auto* r : [&] {
           std::vector<const std::vector<std::string>*> all{&names};
           for (const auto& row : rows) all.push_back(&row);
           return all;
         }()) {
      for (size_t c = 0; c < r->size(); ++c) {
        if (c) t += ',';
        t += csv_field((*r)[c]);
      }
      t += "\r\n";
    }
    return t;
  }
};

// Words that are never numbers, with the bytes that need quotes.
const std::vector<std::string> kWords = {"red", "a,b", "say \"hi\"", "two\nlines", "caf\xc3\xa9",
                                         "x y", "-", "1a", ".", "e5", "\xe2\x82\xac"};

// Builds a table whose column 0 is the class, "yes" in about a third of the rows, and whose other
// columns hold either words or numbers. There may be no rows at all, or only one class value; the
// caller has to expect both.
Table random_table(std::mt19937& gen, const std::string& missing) {
  Table t;
  const int columns = 2 + static_cast<int>(gen() % 4);
  const int rows = static_cast<int>(gen() % 60);
  for (int c = 0; c < columns; ++c) {
    // The column number at the end keeps names distinct even when the same word is drawn twice. No
    // name contains "=", so the prefix "name=" picks out the items of a single column.
    t.names.push_back(c == 0 ? "class" : kWords[gen() % kWords.size()] + std::to_string(c));
    t.numeric.push_back(c > 0 && gen() % 2);
  }
  // A small spread gives few distinct numbers, so some columns have no more values than there are
  // bins and others have many.
  const int spread = 1 + static_cast<int>(gen() % 30);
  for (int r = 0; r < rows; ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < columns; ++c) {
      std::string v;
      if (c == 0) {
        v = gen() % 3 ? "no" : "yes";
      } else if (gen() % 7 == 0) {
        // A missing cell appears in both spellings, empty and as the marker.
        v = gen() % 2 ? "" : missing;
      } else if (t.numeric[c]) {
        const int n = static_cast<int>(gen() % spread) - 5;
        static const char* kForms[] = {"", ".0", "e0", ".50"};
        // One number gets several spellings, such as 3, +3, 3.0 and 3e0, which are equal by value
        // but different as text. The plus sign is kept from negative numbers, because "+-3" is not
        // a number.
        if (gen() % 9 == 0 && n >= 0) v = "+";
        v += std::to_string(n);
        v += kForms[gen() % 4];
      } else {
        v = kWords[gen() % kWords.size()];
      }
      row.push_back(v);
    }
    t.rows.push_back(row);
  }
  return t;
}

// An interval name's bounds: COLUMN=[lo,hi) or [lo,hi].
bool interval(const std::string& name, const std::string& column, double* lo, double* hi,
              bool* closed) {
  // For column "age" and the name "age=[1,2)", `rest` is "1,2)". `std::stod` stops at the first
  // character that cannot belong to the number, so the closing bracket needs no trimming. The
  // outputs are left unset when this returns false.
  if (name.rfind(column + "=[", 0) != 0) return false;
  const std::string rest = name.substr(column.size() + 2);
  const size_t comma = rest.find(',');
  *lo = std::stod(rest.substr(0, comma));
  *hi = std::stod(rest.substr(comma + 1));
  *closed = rest.back() == ']';
  return true;
}

// Recomputes labels and items straight from the cells and compares them with what the encoder
// wrote. The seed is fixed, so a failing round comes back on the next run.
TEST(TableEncoder, MatchesABruteForceReadingOfGeneratedTables) {
  std::mt19937 gen(5);
  for (int round = 0; round < 150; ++round) {
    const std::string missing = round % 2 ? "?" : "NA";
    const Table t = random_table(gen, missing);
    SCOPED_TRACE(testsupport::readable(t.csv()));
    setcode::TableOptions o;
    o.path = testsupport::write_temp_file(t.csv(), "table");
    o.missing = missing;
    // Every third round has 0 bins, which leaves numbers uncut; the others ask for 1 to 5
    // intervals.
    o.bins = round % 3 == 0 ? 0 : 1 + static_cast<uint32_t>(gen() % 5);
    size_t yes = 0;
    for (const auto& row : t.rows) yes += row[0] == "yes";
    const bool by_value = round % 4 != 0;
    o.class_arg = by_value ? "class=yes" : "class";
    setcode::CsvReader in(o.path, ',', false);
    // With no rows, or with one class value throughout, there are no two classes to tell apart,
    // and the encoder must throw in either form of the class argument.
    if (yes == 0 || yes == t.rows.size()) {
      EXPECT_THROW(encode(in, o), setcode::Error);
      continue;
    }
    const setcode_test::Encoded e = encode(in, o);
    // Label 1: "yes" when named; else the rarer, "no" on a tie only if it
    // came second.
    bool one_is_yes = true;
    if (!by_value) {
      const size_t no = t.rows.size() - yes;
      // With two rows of each value and "no" in the first row, "yes" came second and becomes label
      // 1.
      one_is_yes = yes < no || (yes == no && t.rows[0][0] == "no");
    }
    std::string labels;
    // Comparing the two booleans covers both directions: when "no" is label 1, a "no" row gives
    // false == false and so "1".
    for (const auto& row : t.rows) labels += (row[0] == "yes") == one_is_yes ? "1\n" : "0\n";
    EXPECT_EQ(e.labels, labels);

    const auto rows = named_rows(e);
    // Must stop the test on a mismatch, because `rows[r]` is indexed by the table's row numbers
    // below.
    ASSERT_EQ(rows.size(), t.rows.size());
    for (size_t c = 1; c < t.names.size(); ++c) {
      const std::string& col = t.names[c];
      // The column's numbers and their counts, by value.
      std::map<double, uint64_t> counts;
      // Keyed by value, so 3, 3.0 and +3 count as one number. The map stays empty for a word
      // column, which therefore is never treated as binned.
      if (t.numeric[c])
        for (const auto& row : t.rows)
          if (!row[c].empty() && row[c] != missing) ++counts[std::stod(row[c])];
      // Cutting needs more distinct values than bins: five values with 5 bins stay as they are.
      const bool binned = o.bins && counts.size() > o.bins;
      std::map<std::string, uint64_t> interval_counts;
      for (size_t r = 0; r < t.rows.size(); ++r) {
        const std::string& cell = t.rows[r][c];
        std::vector<std::string> of_column;
        for (const auto& name : rows[r])
          if (name.rfind(col + "=", 0) == 0) of_column.push_back(name);
        if (cell.empty() || cell == missing) {
          EXPECT_TRUE(of_column.empty()) << col << " row " << r;
          continue;
        }
        ASSERT_EQ(of_column.size(), 1u) << col << " row " << r;
        if (!binned) {
          // An uncut number keeps the spelling of its cell: "3.0" gives "=3.0", not "=3", although
          // both have the same value.
          EXPECT_EQ(of_column[0], col + "=" + cell);
          continue;
        }
        double lo, hi, v = std::stod(cell);
        bool closed;
        ASSERT_TRUE(interval(of_column[0], col, &lo, &hi, &closed)) << of_column[0];
        // The upper bound belongs to the interval only when the name ends in "]"; otherwise a
        // number equal to it must be in the next one.
        EXPECT_TRUE(lo <= v && (v < hi || (closed && v == hi))) << of_column[0] << " " << cell;
        ++interval_counts[of_column[0]];
      }
      if (!binned) continue;
      // K intervals, adjacent, from the smallest number to the largest, each
      // holding at most total / K and one number's count more.
      ASSERT_EQ(interval_counts.size(), o.bins) << col;
      std::vector<std::pair<double, double>> bounds;
      uint64_t total = 0, largest = 0;
      for (const auto& [v, n] : counts) total += n, largest = std::max(largest, n);
      for (const auto& [name, n] : interval_counts) {
        double lo, hi;
        bool closed;
        interval(name, col, &lo, &hi, &closed);
        bounds.emplace_back(lo, hi);
        // Both sides are multiplied by K to avoid division. Counts 1, 100, 1 in two intervals may
        // give one of 101 rows: 202 is within 102 + 200.
        EXPECT_LE(n * o.bins, total + largest * o.bins) << name;
      }
      // The map ordered the intervals by their text, where "[10," comes before "[2,". Sorting by
      // the lower bound restores numeric order, which the adjacency check needs.
      std::sort(bounds.begin(), bounds.end());
      EXPECT_EQ(bounds.front().first, counts.begin()->first);
      EXPECT_EQ(bounds.back().second, counts.rbegin()->first);
      for (size_t k = 1; k < bounds.size(); ++k) EXPECT_EQ(bounds[k - 1].second, bounds[k].first);
    }
  }
}

TEST(TableEncoder, WarnsOfAManyValuedNumericColumnAndNamesLabelOne) {
  std::string csv = "n,kind,c\n";
  // Column n has 21 distinct numbers, kind has three words and so draws no warning, and c has 9
  // rows of b against 12 of a, which makes b label 1.
  for (int i = 0; i < 21; ++i) csv += std::to_string(i) + ",k" + std::to_string(i % 3) + "," + (i < 9 ? "b" : "a") + "\n";
  setcode::TableOptions o;
  o.path = testsupport::write_temp_file(csv);
  o.class_arg = "c";
  setcode::CsvReader in(o.path, ',', false);
  const auto e = encode(in, o);
  EXPECT_EQ(e.notes,
            "Label 1: c=b (9 of 21 rows; the rarer value)\n"
            "Warning: column 'n' is numeric with 21 distinct values, each an item of its own; "
            "-b K cuts such columns into K intervals\n");
  // One value fewer, or cut: no warning.
  o.bins = 21;
  // A new reader is opened because the first has already been read through. Only the absence of
  // the warning is checked here, not the label note.
  setcode::CsvReader again(o.path, ',', false);
  EXPECT_EQ(encode(again, o).notes.find("Warning"), std::string::npos);
}

// The whole text must be a number: blanks around it, a second sign, an exponent without digits,
// hex, inf and nan are refused, and so is 1e999, which does not fit a double.
TEST(TableEncoder, TakesDecimalNumbersOnly) {
  const struct {
    const char* text;
    bool number;
    double value;
  } kCases[] = {{"0", true, 0},        {"-12", true, -12},   {"+3.5", true, 3.5},
                {".5", true, 0.5},     {"5.", true, 5},      {"1e3", true, 1000},
                {"2.5E-1", true, 0.25}, {"", false, 0},      {".", false, 0},
                {"e3", false, 0},      {"1e", false, 0},     {"inf", false, 0},
                {"nan", false, 0},     {"0x10", false, 0},   {" 1", false, 0},
                {"1 ", false, 0},      {"1,5", false, 0},    {"--1", false, 0},
                {"1e999", false, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    double v = -1;
    EXPECT_EQ(setcode::parse_number(c.text, &v), c.number);
    if (c.number) {
      EXPECT_EQ(v, c.value);
    }
  }
}

// Each start is the index in `counts` of an interval's first value, so the list begins with 0 and
// has one entry per bin. Seven counts of 1 in two bins start at 0 and 4, holding 4 and 3. For 100,
// 1, 1, 1 in three bins the starts 0, 1, 2 give 100, 1 and 2, so no interval is left empty.
TEST(TableEncoder, CutsIntervalsOfNearlyEqualCounts) {
  const struct {
    std::vector<uint64_t> counts;
    uint32_t bins;
    std::vector<size_t> starts;
  } kCases[] = {
      {{1, 1, 1, 1, 1, 1}, 3, {0, 2, 4}},
      {{1, 1, 1, 1, 1, 1, 1}, 2, {0, 4}},
      {{10, 1, 1, 1}, 2, {0, 1}},          // a heavy value fills its interval
      {{1, 1, 1, 10}, 2, {0, 3}},
      {{1, 100, 1}, 2, {0, 2}},
      {{5, 5, 5}, 2, {0, 2}},
      {{100, 1, 1, 1}, 3, {0, 1, 2}},      // forced cuts keep every interval
      {{1, 1, 1, 100}, 3, {0, 2, 3}},
      {{3, 1, 1, 1, 1, 1}, 1, {0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.counts) + " into " + std::to_string(c.bins));
    EXPECT_EQ(setcode::interval_starts(c.counts, c.bins), c.starts);
  }
}

}  // namespace

namespace {

TEST(TableEncoder, RefusesMoreRowsThanTransactionsCanBeNumbered) {
  setcode::TableOptions o;
  o.path = testsupport::write_temp_file("a\n1\n\n2\n3\n");
  o.max_rows = 2;
  setcode::CsvReader in(o.path, ',', false);
  try {
    encode(in, o);
    ADD_FAILURE() << "three rows taken";
  } catch (const setcode::Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Error: " + o.path + ", line 5: more than 2 rows (transactions are numbered in 32 bits)");
  }
  o.max_rows = 3;
  setcode::CsvReader again(o.path, ',', false);
  // The limit is inclusive: three rows pass when `max_rows` is 3. The output shows item numbers
  // given in order of appearance, which here happen to equal the cell values.
  EXPECT_EQ(encode(again, o).dat, "1\n2\n3\n");
}

}  // namespace
