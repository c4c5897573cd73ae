/*
 * Fixes the transactions file format with literal inputs: which texts are accepted and the dense
 * ids they give, and the exact message for each refused one. Most cases go through
 * parse_transactions in memory. Further tests compare read_transactions with it on content longer
 * than one block and check the messages for paths that cannot be read.
 */
#include "transaction_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors.h"
#include "run_program.h"

namespace fim {
namespace {

using Rows = std::vector<std::vector<uint32_t>>;

// Cuts the flat item array into one row per transaction, t taking items[offsets[t]] up to but not
// including items[offsets[t + 1]]. Equal offsets give an empty row, so empty lines stay visible.
// Items are not sorted, so the expected rows also fix their order within the line.
Rows rows_of(const Transactions& tr) {
  Rows rows;
  for (uint32_t t = 0; t < tr.n_transactions(); ++t)
    rows.emplace_back(tr.items.begin() + tr.offsets[t],
                      tr.items.begin() + tr.offsets[t + 1]);
  return rows;
}

struct GoodCase {
  const char* name;
  std::string content;
  Rows expected;  // dense ids, in order of first appearance
  // Distinct values in the whole content, not per row: "\n5\n\n5\n" has four rows but one id.
  uint32_t n_ids;
};

// Ids are given by value, not by spelling: in "007 7 0" the first item gets id 0, the second is
// the same value and is dropped, and 0 gets id 1, hence the row {0, 1} and two ids.
TEST(TransactionReader, AcceptsTheFormat) {
  const GoodCase cases[] = {
      {"empty file has no transaction", "", {}, 0},
      {"a lone line end is one empty transaction", "\n", {{}}, 0},
      {"last line without line end counts", "1 2\n3", {{0, 1}, {2}}, 3},
      {"final line end adds nothing", "1 2\n3\n", {{0, 1}, {2}}, 3},
      {"empty lines are empty transactions", "\n5\n\n5\n", {{}, {0}, {}, {0}}, 1},
      {"repeated item counts once", "4 4 9 4\n", {{0, 1}}, 2},
      {"tabs and runs of blanks separate", "\t1  \t2 \n", {{0, 1}}, 2},
      {"carriage return before line end is a blank", "1 2\r\n3\r\n", {{0, 1}, {2}}, 3},
      {"carriage return at end of file is a blank", "1 2\r", {{0, 1}}, 2},
      {"leading zeros denote the same item", "007 7 0\n", {{0, 1}}, 2},
      {"blank-only last line is an empty transaction", "1\n  ", {{0}, {}}, 1},
      {"largest 64-bit item", "18446744073709551615 0\n", {{0, 1}}, 2},
      {"large and small values map densely", "5000000000 3\n3 2000000\n",
       {{0, 1}, {1, 2}}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Transactions tr = parse_transactions(c.content, "t.dat");
    EXPECT_EQ(rows_of(tr), c.expected);
    EXPECT_EQ(tr.n_item_ids, c.n_ids);
  }
}

struct BadCase {
  const char* name;
  // A std::string with an explicit length can carry the nul byte case; a plain C string would end
  // at that byte.
  std::string content;
  std::string message;
};

TEST(TransactionReader, RejectsOtherBytesNamingTheLine) {
  const BadCase cases[] = {
      {"letter", "1 2\n3 x 4\n",
       "Error: transactions file 't.dat', line 2: invalid character 'x'"},
      {"minus sign", "-1\n", "Error: transactions file 't.dat', line 1: invalid character '-'"},
      {"comma", "\n\n1,2\n", "Error: transactions file 't.dat', line 3: invalid character ','"},
      {"decimal point", "1.5\n", "Error: transactions file 't.dat', line 1: invalid character '.'"},
      {"nul byte", std::string("1 \0 2\n", 6),
       "Error: transactions file 't.dat', line 1: invalid character byte 0x00"},
      {"non-ascii byte", "1\n2 \xc3\xa9\n",
       "Error: transactions file 't.dat', line 2: invalid character byte 0xc3"},
      {"carriage return inside a line", "1\r2\n",
       "Error: transactions file 't.dat', line 1: carriage return inside a line"},
      {"carriage return alone ends no line", "1\r\r\n",
       "Error: transactions file 't.dat', line 1: carriage return inside a line"},
      {"item beyond 64 bits", "1\n18446744073709551616\n",
       "Error: transactions file 't.dat', line 2: item value too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parse_transactions(c.content, "t.dat");
      // Reached only if the parser returns without throwing; it records a failure and lets the
      // remaining cases run.
      ADD_FAILURE() << "no error";
    } catch (const FimError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(TransactionReader, FileReadingMatchesInMemoryParsingAcrossBlocks) {
  // Numbers, a carriage return and a line end straddle the 1 MiB block
  // boundary of the file reader.
  for (size_t shift : {0, 1, 2, 3, 5, 6}) {
    SCOPED_TRACE(shift);
    std::string content;
    while (content.size() < (size_t{1} << 20) - shift) content += "12 345 6\n";
    // Rows of 9 bytes can overshoot the target, so the content is cut to exactly shift bytes short
    // of 1 MiB. For shift 2 the cut leaves "12" at the end; with the tail this makes the number
    // 1298765, of which 1298 lies before the boundary and 765 after it.
    content.resize((size_t{1} << 20) - shift);
    content += "98765 4\r\n1 2\n";
    const std::string dir = testsupport::make_temp_dir();
    testsupport::write_file(dir + "/t.dat", content);
    // The cut may leave a broken line at the start of the tail; the two
    // readers must still agree on everything, errors included.
    std::string mem_error, file_error;
    Rows mem, file;
    try {
      // The real path is passed as the name because messages quote it, and the two messages are
      // compared whole.
      mem = rows_of(parse_transactions(content, dir + "/t.dat"));
    } catch (const FimError& e) {
      mem_error = e.what();
    }
    try {
      file = rows_of(read_transactions(dir + "/t.dat"));
    } catch (const FimError& e) {
      file_error = e.what();
    }
    // A reader that throws leaves its rows empty and one that succeeds leaves its message empty,
    // so the two comparisons cover both outcomes.
    EXPECT_EQ(mem, file);
    EXPECT_EQ(mem_error, file_error);
  }
}

TEST(TransactionReader, ReportsFilesThatCannotBeRead) {
  const std::string dir = testsupport::make_temp_dir();
  try {
    read_transactions(dir + "/missing.dat");
    ADD_FAILURE() << "no error";
  } catch (const FimError& e) {
    EXPECT_EQ(std::string(e.what()), "Error: cannot open transactions file '" +
                                         dir + "/missing.dat': No such file or directory");
  }
  try {
    // A directory can be opened for reading and fails only at the read, so the message says
    // "cannot read" where the missing file gives "cannot open".
    read_transactions(dir);
    ADD_FAILURE() << "no error";
  } catch (const FimError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Error: cannot read transactions file '" + dir + "': Is a directory");
  }
}

}  // namespace
}  // namespace fim
