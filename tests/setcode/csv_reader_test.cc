// The CSV reader on a table of small inputs (every quoting case, the three
// line ends, empty lines) and the errors it names by line and column; the
// ARFF reader on its header and data forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arff_reader.h"
#include "csv_reader.h"
#include "errors.h"
#include "run_program.h"
#include "test_text.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The header and rows of `text`, or the error message.
template <typename Reader, typename... Args>
std::string read_all(const std::string& text, Rows* rows, std::vector<uint64_t>* lines,
                     Args... args) {
  // The header becomes rows[0], but `lines` gets data rows only and so is one shorter than `rows`.
  // On an error, whatever was read before it stays in both.
  const std::string path = testsupport::write_temp_file(text, "table");
  try {
    // Construction sits inside the try as well, so an error thrown while opening the file or
    // reading its header is returned like one from a data row.
    Reader r(path, args...);
    rows->push_back(r.column_names());
    setcode::Row row;
    while (r.next(row)) {
      // The fields are string views; building strings from them lets the rows outlast the reader
      // and its buffer.
      rows->emplace_back(row.fields.begin(), row.fields.end());
      lines->push_back(row.line);
    }
    return "";
  } catch (const setcode::Error& e) {
    std::string m = e.what();
    // The temporary path changes from run to run, so its first occurrence becomes "IN" and the
    // expected messages can be fixed text.
    const size_t at = m.find(path);
    if (at != std::string::npos) m.replace(at, path.size(), "IN");
    return m;
  }
}

struct ErrorCase {
  std::string text, error;
};

// Each case's text read whole gives its error.
template <typename Reader, size_t n, typename... Args>
void expect_errors(const ErrorCase (&cases)[n], Args... args) {
  // The array is taken by reference so that its length is deduced. `args` follow the path into the
  // reader's constructor: a delimiter and a header flag for CsvReader, nothing for ArffReader.
  for (const auto& c : cases) {
    SCOPED_TRACE(testsupport::readable(c.text));
    Rows rows;
    std::vector<uint64_t> lines;
    EXPECT_EQ(read_all<Reader>(c.text, &rows, &lines, args...), c.error);
  }
}

struct CsvCase {
  const char* name;
  std::string text;
  Rows rows;                   // header first
  std::vector<uint64_t> lines;  // where each row starts
};

const CsvCase kCsvCases[] = {
    {"plain", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}, {2}},
    {"no final line end", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}, {2}},
    {"crlf and lone cr", "a,b\r\n1,2\r3,4\r\n", {{"a", "b"}, {"1", "2"}, {"3", "4"}}, {2, 3}},
    {"empty fields", "a,b,c\n,,\n", {{"a", "b", "c"}, {"", "", ""}}, {2}},
    {"final delimiter at the end", "a,b\n1,", {{"a", "b"}, {"1", ""}}, {2}},
    {"quoted delimiter and doubled quote",
     "a,b\n\"x,y\",\"say \"\"hi\"\"\"\n",
     {{"a", "b"}, {"x,y", "say \"hi\""}},
     {2}},
    {"line breaks inside quotes kept as written",
     "a,b\n\"1\n2\",\"3\r\n4\"\n5,6\n",
     {{"a", "b"}, {"1\n2", "3\r\n4"}, {"5", "6"}},
     {2, 5}},
    {"quote inside an unquoted field", "a,b\nx\"y,2\n", {{"a", "b"}, {"x\"y", "2"}}, {2}},
    {"quoted empty", "a\n\"\"\n", {{"a"}, {""}}, {2}},
    {"empty lines are no rows", "a\n\n1\r\n\r\n2\n", {{"a"}, {"1"}, {"2"}}, {3, 5}},
    {"blanks kept", "a,b\n 1 , 2\n", {{"a", "b"}, {" 1 ", " 2"}}, {2}},
    {"utf-8 names", "caf\xc3\xa9\n\xe2\x82\xac\n", {{"caf\xc3\xa9"}, {"\xe2\x82\xac"}}, {2}},
};

class CsvCases : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvCases, ReadsTheRows) {
  const CsvCase& c = GetParam();
  Rows rows;
  std::vector<uint64_t> lines;
  // An empty message means the whole text was read. The last argument, false, makes the first row
  // the header.
  EXPECT_EQ(read_all<setcode::CsvReader>(c.text, &rows, &lines, ',', false), "");
  EXPECT_EQ(rows, c.rows);
  EXPECT_EQ(lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(Csv, CsvCases, ::testing::ValuesIn(kCsvCases), testsupport::CaseName());

// With true as the last argument the first row is data: it comes back from next(), and the columns
// are named "1" and "2". The second pass checks that rewind() restarts both the rows and the line
// count.
TEST(CsvReader, ReadsAgainAfterRewindAndNamesColumnsByNumberWithoutHeader) {
  const std::string path = testsupport::write_temp_file("x;\"y\"\n1;2\n", "table");
  setcode::CsvReader r(path, ';', true);
  EXPECT_EQ(r.column_names(), (std::vector<std::string>{"1", "2"}));
  for (int pass = 0; pass < 2; ++pass) {
    setcode::Row row;
    ASSERT_TRUE(r.next(row));
    EXPECT_EQ(row.fields, (std::vector<std::string_view>{"x", "y"}));
    ASSERT_TRUE(r.next(row));
    EXPECT_EQ(row.line, 2u);
    EXPECT_FALSE(r.next(row));
    r.rewind();
  }
}

TEST(CsvReader, ErrorsNameTheLineAndColumn) {
  // An unclosed quote is reported where it opens, not at the end of the file where it is noticed.
  // A wrong character after a closing quote is reported at that character: in "1"x it is column 4.
  // The bytes ed a0 80 encode a surrogate, which UTF-8 forbids.
  const ErrorCase kCases[] = {
      {"a,b\n1\n", "Error: IN, line 2: 1 fields, where the first row has 2"},
      {"a,b\n1,2,3\n", "Error: IN, line 2: 3 fields, where the first row has 2"},
      {"a,b\n1,\"2\n\n", "Error: IN, line 2, column 3: a quoted field is not closed by the end of the file"},
      {"a,b\n\"1\"x,2\n", "Error: IN, line 2, column 4: a closing quote must be followed by the delimiter or the line end"},
      {"a\n\"x\ny\"z\n", "Error: IN, line 3, column 3: a closing quote must be followed by the delimiter or the line end"},
      {"a,b\n1,\xff\n", "Error: IN, line 2, column 3: invalid UTF-8"},
      {"a\n\"\n\xc3\x28\"\n", "Error: IN, line 3, column 1: invalid UTF-8"},
      {"a\xed\xa0\x80\n", "Error: IN, line 1, column 2: invalid UTF-8"},
      {"", "Error: IN holds no row"},
      {"\n\r\n", "Error: IN holds no row"},
  };
  expect_errors<setcode::CsvReader>(kCases, ',', false);
}

TEST(ArffReader, ReadsHeaderAndDataAndTellsItsFilesApart) {
  const std::string text =
      "% a comment\n\n@RELATION garden\n@attribute soil {clay,sand}\n"
      "@attribute 'light level' numeric\n@attribute \"x y\" string\n@data\n"
      "% rows\nclay, 3 ,'a, \\'b\\''\n\n?,?,\"\"\r\n sand ,'?', c d \n";
  Rows rows;
  std::vector<uint64_t> lines;
  ASSERT_EQ(read_all<setcode::ArffReader>(text, &rows, &lines), "");
  EXPECT_EQ(rows, (Rows{{"soil", "light level", "x y"},
                        {"clay", "3", "a, 'b'"},
                        {"", "", ""},
                        {"sand", "?", "c d"}}));
  EXPECT_EQ(lines, (std::vector<uint64_t>{9, 11, 12}));
  EXPECT_TRUE(setcode::looks_like_arff(testsupport::write_temp_file(text)));
  // Without the @ in front, the word relation is an ordinary CSV column name.
  EXPECT_FALSE(setcode::looks_like_arff(testsupport::write_temp_file("relation,b\n1,2\n")));
}

TEST(ArffReader, ErrorsNameTheLine) {
  const std::string head = "@relation r\n@attribute a numeric\n@attribute b numeric\n@data\n";
  // Blanks after a closing quote are allowed, so in 1,'2' 3 the error points at the 3, in column
  // 7. The bytes c0 af are an overlong form, which UTF-8 forbids. A header without @data is
  // reported at its last line.
  const ErrorCase kCases[] = {
      {head + "1\n", "Error: IN, line 5: 1 values, where the header has 2 attributes"},
      {head + "1,'2\n", "Error: IN, line 5, column 3: a quoted value is not closed"},
      {head + "1,'2' 3\n", "Error: IN, line 5, column 7: a closing quote must be followed by a comma or the line end"},
      {head + "  {0 1}\n", "Error: IN, line 5, column 3: sparse ARFF rows are not supported"},
      {head + "1,\xc0\xaf\n", "Error: IN, line 5, column 3: invalid UTF-8"},
      {"@relation r\n@attribute a\n@data\n", "Error: IN, line 2: expected @attribute NAME TYPE"},
      {"@relation r\n@attrib a numeric\n", "Error: IN, line 2: expected @attribute or @data"},
      {"@relation r\n@attribute a numeric\n", "Error: IN, line 2: the header ends without @data"},
  };
  expect_errors<setcode::ArffReader>(kCases);
}

}  // namespace
