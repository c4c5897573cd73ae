// setcode as a program: the round trip (encode, mine, name) against
// supports counted directly in the input, the forms `names` reads, and the
// table of errors, each one "Error: " line with status 1 that leaves the
// folder as it was.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "name_text.h"
#include "run_program.h"
#include "test_text.h"

namespace {

using testsupport::read_file;
using testsupport::run_program;
using testsupport::write_file;

// Lines end at "\n" only, so a carriage return stays in its line. A final line end adds no empty
// entry: "a\n" and "a" both give one line, and empty text gives none. The tests compare the sizes
// of such lists.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) v.push_back(line);
  return v;
}

// The names of a written list "n1 n2 ", read with name_text's rules.
std::set<std::string> read_names(std::string_view list) {
  std::set<std::string> names;
  while (!list.empty()) {
    std::string name;
    // The return value is the number of bytes the written name takes in the list, its quotes
    // included; the name itself lands in `name`.
    const size_t n = setcode::read_name(list, name);
    EXPECT_GT(n, 0u) << list;
    // EXPECT_GT records the failure but doesn't leave the function, so this break is what keeps an
    // empty name out of the set.
    if (n == 0) break;
    names.insert(name);
    // The extra 1 steps over the blank after the name. The last name may have none, and
    // remove_prefix past the end is undefined, hence the minimum with the list's size.
    list.remove_prefix(std::min(n + 1, list.size()));
  }
  return names;
}

// How many of `rows` hold every name of `itemset`.
uint64_t support(const std::vector<std::set<std::string>>& rows,
                 const std::set<std::string>& itemset) {
  uint64_t n = 0;
  // std::includes needs both ranges in the same order, which std::set gives. The empty itemset is
  // held by every row, so its support is the number of rows.
  for (const auto& row : rows)
    n += std::includes(row.begin(), row.end(), itemset.begin(), itemset.end());
  return n;
}

// Checks every plain itemset line "names (support)" of `named` against the
// supports in `rows`; returns how many lines there were.
size_t check_supports(const std::string& named, const std::vector<std::set<std::string>>& rows) {
  size_t checked = 0;
  for (const std::string& line : lines_of(named)) {
    // The last " (" starts the count, so a name that holds " (" itself does not cut the list
    // short. For "milk bread (12)" the list is "milk bread" and the count is "12)".
    const size_t open = line.rfind(" (");
    // Headers and other lines without a closing parenthesis at the end are passed over and not
    // counted.
    if (line.empty() || line.back() != ')') continue;
    const std::string list = open == std::string::npos ? "" : line.substr(0, open);
    // A line such as "(80)" has no " (": it is the empty itemset, its list is empty and the count
    // starts at index 1. The closing parenthesis stays in `count`, which is why one is added to
    // the expected number below.
    const std::string count = line.substr(open == std::string::npos ? 1 : open + 2);
    const auto itemset = read_names(list);
    EXPECT_EQ(std::to_string(support(rows, itemset)) + ")", count) << line;
    ++checked;
  }
  return checked;
}

// Each CSV line is built together with the set of items it should give, so the expected supports
// never depend on the encoder, apart from the weight intervals, whose bounds are read from its
// items file. The class is left out of `rows`: were it to turn up as an item in a mined set, the
// support counted here would be 0 and the check would fail.
TEST(SetcodeCli, TableRoundTripNamesTheClosedItemsetsOfTheInput) {
  const std::string dir = testsupport::make_temp_dir();
  // std::mt19937 gives the same numbers for a seed on every platform, so a failure can be
  // repeated.
  std::mt19937 gen(9);
  const std::vector<std::string> kValues = {"red", "a b", "x,y", "\"q\"", "t\tab", "caf\xc3\xa9", ""};
  std::string csv = "colour,\"the size\",weight,class\n";
  std::vector<std::set<std::string>> rows;
  std::vector<int> weights;
  for (int r = 0; r < 80; ++r) {
    const std::string colour = kValues[gen() % kValues.size()];
    // Only the first three values are drawn, so a size is never empty and holds no double quote.
    // That is why it needs no doubling below and why each row has a size item.
    const std::string size = kValues[gen() % 3];
    const int weight = static_cast<int>(gen() % 40);
    // The one value with double quotes is replaced by its doubled form; once wrapped, it stands in
    // the file as """q""". A new value with a quote in kValues would need the same treatment.
    csv += "\"" + (colour == "\"q\"" ? std::string("\"\"q\"\"") : colour) + "\",\"" + size +
           "\"," + std::to_string(weight) + "," + (gen() % 3 ? "n" : "p") + "\n";
    std::set<std::string> row = {"the size=" + size};
    // An empty cell counts as a missing value and gives no item.
    if (!colour.empty()) row.insert("colour=" + colour);
    rows.push_back(row);
    weights.push_back(weight);
  }
  write_file(dir + "/t.csv", csv);
  auto r = run_program(SETCODE_PATH, {"table", "-c", "class", "-b", "4", "t.csv", "t"}, "", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // The weight intervals, as the items file names them, into the rows.
  const auto items = lines_of(read_file(dir + "/t.items"));
  std::vector<std::pair<std::pair<double, double>, std::string>> intervals;
  for (const auto& line : items) {
    // The tab in front ties the match to the start of the name, after the item number.
    const size_t at = line.find("\tweight=[");
    if (at == std::string::npos) continue;
    const std::string name = line.substr(at + 1);
    const size_t comma = name.find(',');
    // "weight=[" is 8 characters long, so the lower bound starts at index 8. std::stod stops at
    // the first character that can't belong to the number, so the closing bracket after the upper
    // bound does no harm: a name "weight=[0,10)" gives 0 and 10.
    intervals.push_back({{std::stod(name.substr(8, comma - 8)), std::stod(name.substr(comma + 1))}, name});
  }
  ASSERT_EQ(intervals.size(), 4u) << read_file(dir + "/t.items");
  // Lower bounds belong to their interval and upper bounds to the next: with [0,10) and [10,20),
  // the weight 10 goes to the second. An interval whose name ends in "]" takes its upper bound
  // too, so the largest weight finds a place. The break gives each row one weight item at most.
  for (size_t k = 0; k < rows.size(); ++k)
    for (const auto& [bounds, name] : intervals)
      if (bounds.first <= weights[k] && (weights[k] < bounds.second || name.back() == ']')) {
        rows[k].insert(name);
        break;
      }
  r = run_program(FIM_CLOSED_PATH, {"-f", "items", "1", "100%", "closed.txt", "t.dat"}, "", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_program(SETCODE_PATH, {"names", "t.items", "closed.txt"}, "", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // Naming must keep one output line for each input line.
  EXPECT_EQ(lines_of(r.out).size(), lines_of(read_file(dir + "/closed.txt")).size());
  // check_supports skips lines it does not recognise, so without this lower bound an output with
  // no itemset lines would pass.
  EXPECT_GT(check_supports(r.out, rows), 50u);
}

// The same mined collection is named twice, once from the plain form and once from JSON, and both
// are checked against the baskets as generated.
TEST(SetcodeCli, BasketsRoundTripNamesTheFrequentItemsetsOfTheInput) {
  const std::string dir = testsupport::make_temp_dir();
  std::mt19937 gen(4);
  const std::vector<std::string> kNames = {"milk", "bread", "jam", "caf\xc3\xa9", "*", "a\\b", "x=\"1\""};
  std::string text;
  std::vector<std::set<std::string>> rows;
  for (int l = 0; l < 60; ++l) {
    std::set<std::string> row;
    for (const auto& name : kNames)
      if (gen() % 2) {
        row.insert(name);
        text += " " + name;
      }
    // A basket that drew no name becomes an empty line and still enters `rows` as an empty set,
    // since it counts as a transaction in the support of the empty itemset.
    text += "\n";
    rows.push_back(row);
  }
  write_file(dir + "/b.txt", text);
  auto r = run_program(SETCODE_PATH, {"baskets", "b.txt", "b"}, "", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  for (bool json : {false, true}) {
    SCOPED_TRACE(json ? "JSON" : "plain");
    std::vector<std::string> args = {"0.1", "b.dat"};
    // The option has to stand before the threshold and the file.
    if (json) args.insert(args.begin(), "-j");
    r = run_program(SETMINE_PATH, args, "", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    write_file(dir + "/frequent.txt", r.out);
    r = run_program(SETCODE_PATH, {"names", "b.items", "frequent.txt"}, "", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    if (!json) {
      EXPECT_GT(check_supports(r.out, rows), 20u);
      continue;
    }
    // "k1 k2": n, with the key a JSON string of written names.
    size_t checked = 0;
    for (const std::string& line : lines_of(r.out)) {
      // The key "*" stands for the empty itemset and is skipped. An item that is really named * is
      // written with quotes, which JSON escapes, so its line starts with "\"*\" and is still
      // checked.
      if (line.empty() || line[0] != '"' || line.rfind("\"*\"", 0) == 0) continue;
      // Searching from the end finds the quote that closes the key, whatever the names inside it
      // hold; the count begins 3 characters later.
      const size_t end = line.rfind("\": ");
      std::string key;
      // Dropping a backslash and taking the next character as it stands undoes \" and \\, the
      // escapes that the quotes and backslashes of kNames call for. The result is a list in the
      // plain form, ready for read_names.
      for (size_t i = 1; i < end; ++i) {
        if (line[i] == '\\') ++i;
        key += line[i];
      }
      std::string count = line.substr(end + 3);
      // Entries are separated by commas, so the last one has none.
      if (count.back() == ',') count.pop_back();
      EXPECT_EQ(std::to_string(support(rows, read_names(key))), count) << line;
      ++checked;
    }
    EXPECT_GT(checked, 20u);
  }
}

TEST(SetcodeCli, NamesEveryFormAndPassesOtherLinesThrough) {
  const std::string dir = testsupport::make_temp_dir();
  // Item 4's name, from a hand-edited file, is not UTF-8.
  write_file(dir + "/p.items", "item\tname\n1\tsoil=clay\n2\t\"light=full sun\"\n3\t\"*\"\n4\t\"caf\xe9\"\n");
  // Output is compared byte for byte. Names follow the order of the numbers in the input, so "2 1"
  // gives the name of item 2 first. A name with a blank, or the name *, is written in quotes, and
  // inside a JSON key those quotes are escaped. Lines that hold no itemset come out unchanged.
  const struct {
    const char* name;
    std::string in, out;
  } kCases[] = {
      {"plain collection",
       "# size: 3\nminimum_frequency: 0.5\n(10)\n2 1 (6)\n3 (5)\nend\n",
       "# size: 3\nminimum_frequency: 0.5\n(10)\n\"light=full sun\" soil=clay (6)\n\"*\" (5)\nend\n"},
      {"json collection",
       "{\n\t\"itemsets\": {\n\"*\": 10,\n  \"1_2\": 6,\n\"3\": 5\n\t}\n}\n",
       "{\n\t\"itemsets\": {\n\"*\": 10,\n  \"soil=clay \\\"light=full sun\\\"\": 6,\n\"\\\"*\\\"\": 5\n\t}\n}\n"},
      {"json collection, a name that is not UTF-8 stays valid JSON", "{\n\"itemsets\": {\n\"1_4\": 2\n}\n}\n",
       "{\n\"itemsets\": {\n\"soil=clay caf\\ufffd\": 2\n}\n}\n"},
      {"fim_closed -f both", "1 2 (2)\t0,1\n(4)\t0,1,2,3\n",
       "soil=clay \"light=full sun\" (2)\t0,1\n(4)\t0,1,2,3\n"},
      {"permsig table",
       "items\tsupport\tlabel1\texpected_label1\tp_value\n1 2\t5\t5\t2.5\t1.2e-03\n\t9\t5\t4.5\t1.000000e+00\n",
       "items\tsupport\tlabel1\texpected_label1\tp_value\nsoil=clay \"light=full sun\"\t5\t5\t2.5\t1.2e-03\n\t9\t5\t4.5\t1.000000e+00\n"},
      {"permsig table with its later columns",
       "items\tsupport\tlabel1\texpected_label1\tp_value\tlog10_p_value\tadjusted_p_value\tenriched_label\n"
       "1 2\t5\t5\t2.5\t1.2e-03\t-2.920819\t0.000000e+00\t1\n",
       "items\tsupport\tlabel1\texpected_label1\tp_value\tlog10_p_value\tadjusted_p_value\tenriched_label\n"
       "soil=clay \"light=full sun\"\t5\t5\t2.5\t1.2e-03\t-2.920819\t0.000000e+00\t1\n"},
      {"a header that only starts like the table's is a plain line",
       "items\tsupport\tlabel1\texpected_label1\tp_values\n1 2 (5)\n",
       "items\tsupport\tlabel1\texpected_label1\tp_values\nsoil=clay \"light=full sun\" (5)\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    write_file(dir + "/in", c.in);
    const auto r = run_program(SETCODE_PATH, {"names", "p.items", "in"}, "", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out);
  }
}

struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::string> files;
  std::string error;  // the whole line, "@DIR" for the folder
};

const std::string kTable = "a,class\nx,p\ny,n\n";
const std::string kItems = "item\tname\n1\ta=x\n";

// File names are relative because the program runs inside the case's folder, and the messages
// repeat them as given. In "one item from two columns", column a with the value b=c and column a=b
// with the value c both spell a=b=c.
const ErrorCase kErrors[] = {
    {"no command", {}, {}, "Error: expected a command (table, baskets or names); usage: setcode table"},
    {"unknown command", {"tables", "t.csv", "t"}, {}, "Error: unknown command 'tables'"},
    {"option of another command", {"baskets", "-c", "x", "t.csv", "t"}, {{"t.csv", kTable}},
     "Error: unknown option '-c'; usage: setcode table"},
    {"operands", {"table", "t.csv"}, {{"t.csv", kTable}}, "Error: expected 2 arguments after 'table', got 1"},
    {"bins zero", {"table", "-b", "0", "t.csv", "t"}, {{"t.csv", kTable}},
     "Error: K of -b must be a whole number from 1 to 4294967295: '0'"},
    {"bins too many", {"table", "-b", "4294967296", "t.csv", "t"}, {{"t.csv", kTable}},
     "Error: K of -b must be a whole number from 1 to 4294967295: '4294967296'"},
    {"delimiter", {"table", "-d", ";;", "t.csv", "t"}, {{"t.csv", kTable}},
     "Error: DELIM of -d must be one character (or \\t for a tab): ';;'"},
    {"quote delimiter", {"table", "-d", "\"", "t.csv", "t"}, {{"t.csv", kTable}},
     "Error: DELIM of -d can't be a line break or a double quote"},
    {"missing input", {"table", "none.csv", "t"}, {}, "Error: can't open 'none.csv': No such file or directory"},
    {"wrong field count", {"table", "t.csv", "t"}, {{"t.csv", "a,b\n1,2\n3\n"}},
     "Error: t.csv, line 3: 1 fields, where the first row has 2"},
    {"unterminated quote", {"table", "t.csv", "t"}, {{"t.csv", "a,b\n1,\"2\n3,4\n"}},
     "Error: t.csv, line 2, column 3: a quoted field is not closed by the end of the file"},
    {"invalid utf-8 in a name", {"table", "t.csv", "t"}, {{"t.csv", "a,b\xc3\n1,2\n"}},
     "Error: t.csv, line 1, column 4: invalid UTF-8"},
    {"invalid utf-8 in a basket", {"baskets", "b.txt", "t"}, {{"b.txt", "a\nb \xa0\n"}},
     "Error: b.txt, line 2, column 3: invalid UTF-8"},
    {"class column missing", {"table", "-c", "kind", "t.csv", "t"}, {{"t.csv", kTable}},
     "Error: the class column 'kind' is not a column of t.csv"},
    {"class column missing with a value", {"table", "-c", "kind=p", "t.csv", "t"}, {{"t.csv", kTable}},
     "Error: the class column 'kind' is not a column of t.csv"},
    {"class of one value", {"table", "-c", "class", "t.csv", "t"}, {{"t.csv", "a,class\nx,p\ny,p\n"}},
     "Error: the class column 'class' has one value only ('p')"},
    {"class of three values", {"table", "-c", "class", "t.csv", "t"}, {{"t.csv", "a,class\nx,p\ny,q\nz,r\n"}},
     "Error: the class column 'class' has 3 values: give the value of label 1 as -c class=VALUE"},
    {"class value absent", {"table", "-c", "class=q", "t.csv", "t"}, {{"t.csv", kTable}},
     "Error: the class value 'q' never occurs in the class column 'class'"},
    {"class cell missing", {"table", "-c", "class=p", "t.csv", "t"}, {{"t.csv", "a,class\nx,p\ny,?\n"}},
     "Error: t.csv, line 3: the class column 'class' has no value"},
    {"columns of one name", {"table", "t.csv", "t"}, {{"t.csv", "a,b,a\n1,2,3\n"}},
     "Error: t.csv: two columns are named 'a' (columns 1 and 3)"},
    {"one item from two columns", {"table", "t.csv", "t"}, {{"t.csv", "a,a=b\nb=c,c\n"}},
     "Error: two columns of t.csv give the item 'a=b=c' (a column name or value holds \"=\")"},
    {"prefix names the input", {"baskets", "t.dat", "t"}, {{"t.dat", "1\n"}},
     "Error: the output file 't.dat' is the input file"},
    {"prefix in no folder", {"baskets", "b.txt", "none/t"}, {{"b.txt", "a\n"}},
     "Error: can't create 'none/t.dat': No such file or directory"},
    {"table from a pipe", {"table", "/dev/stdin", "t"}, {},
     "Error: '/dev/stdin' is not a regular file (setcode table reads its input twice)"},
    {"item not in the items file", {"names", "t.items", "c.txt"},
     {{"t.items", kItems}, {"c.txt", "(3)\n1 (2)\n1 7 (1)\n"}},
     "Error: c.txt, line 3: item 7 is not in t.items"},
    {"not an items file", {"names", "t.dat", "c.txt"}, {{"t.dat", "1 2\n"}, {"c.txt", "(1)\n"}},
     "Error: t.dat, line 1: not an items file of setcode (its first line is not \"item<TAB>name\")"},
    {"items line", {"names", "t.items", "c.txt"}, {{"t.items", kItems + "x\ty\n"}, {"c.txt", "(1)\n"}},
     "Error: t.items, line 3: expected an item number from 1 to 4294967295, a tab and a name"},
    {"bad table row", {"names", "t.items", "s.tsv"},
     {{"t.items", kItems}, {"s.tsv", "items\tsupport\tlabel1\texpected_label1\tp_value\n1,2\t1\t1\t1\t1\n"}},
     "Error: s.tsv, line 2: not a row of permsig's table"},
};

class SetcodeErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SetcodeErrors, OneErrorLineAndTheFolderAsItWas) {
  const ErrorCase& c = GetParam();
  const std::string dir = testsupport::make_temp_dir();
  for (const auto& [name, content] : c.files) write_file(dir + "/" + name, content);
  // Taken after the input files are written, so that any later difference comes from the program,
  // such as an output file left half made.
  const auto before = testsupport::snapshot(dir);
  // The text on standard input is for the case that names /dev/stdin as its table.
  const auto r = run_program(SETCODE_PATH, c.args, "a,b\n1,2\n", dir, "setcode");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  const auto errors = lines_of(r.err);
  // This must be an ASSERT, since errors[0] is read next.
  ASSERT_EQ(errors.size(), 1u) << r.err;
  // Only the length of the expected text is compared, so a case may stop early, as those ending in
  // "usage: setcode table" do.
  EXPECT_EQ(errors[0].substr(0, c.error.size()), c.error);
  EXPECT_EQ(testsupport::differences(before, testsupport::snapshot(dir)), "");
}

// googletest refuses two cases of the same name in one suite, so the names that CaseName yields
// must differ.
INSTANTIATE_TEST_SUITE_P(Cases, SetcodeErrors, ::testing::ValuesIn(kErrors), testsupport::CaseName());

}  // namespace
