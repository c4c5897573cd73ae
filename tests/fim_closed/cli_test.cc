// Command-line tests of the built program: arguments, errors, the output
// file, and that nothing ever goes to standard output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "brute_force.h"
#include "command_line_cases.h"
#include "output_writer.h"
#include "run_program.h"

namespace {

using testsupport::read_file;
using testsupport::run_program;
using testsupport::write_file;

// Path of the built program, set at compile time. The tests run this executable as a child
// process, either directly or through /bin/sh where a pipe, a redirection or a file size limit is
// needed, and judge it by status, both output streams and the files left behind.
const std::string kProg = FIM_CLOSED_PATH;

// Commas go between elements only, so {0, 2} gives "0,2" and an empty list gives "". Expected
// lines and normalised program lines are both built here, which lets them be compared as plain
// strings.
template <class Numbers>
std::string join(const Numbers& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) s += ',';
    s += std::to_string(v[i]);
  }
  return s;
}

// Lines of an output file, each with its indices sorted, the lines sorted.
std::vector<std::string> normalised_lines(const std::string& content) {
  std::vector<std::string> lines;
  std::istringstream in(content);
  std::string line;
  // getline drops the line end, so a missing final newline goes unseen here and empty content
  // gives no lines at all. A field that is not a number makes std::stol throw, which fails the
  // calling test.
  while (std::getline(in, line)) {
    std::vector<long> v;
    std::istringstream f(line);
    std::string x;
    while (std::getline(f, x, ',')) v.push_back(std::stol(x));
    std::sort(v.begin(), v.end());
    lines.push_back(join(v));
  }
  // The lines are sorted as text, not by number: "0,1,2" comes before "0,2", and "10" before "2".
  // Expected lists must be in this same order.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// In the worked example the empty itemset lies in transactions 0 to 3, item 2 in 0,1,2, item 1 in
// 0,1, item 3 in 0,2, and items 1 and 3 together in 0 alone. That gives the five lines of the
// first case; the other ranges over the same input only cut sets from it by size.
TEST(Cli, WritesTheClosedSetsInRange) {
  const struct {
    const char* name;
    std::string input;
    std::vector<std::string> args;  // OUTFILE and TRANSFILE are appended
    std::vector<std::string> lines;
  } cases[] = {
      {"worked example", "1 2 3\n1 2\n2 3\n\n", {"0", "100"},
       {"0", "0,1", "0,1,2", "0,1,2,3", "0,2"}},
      {"minimum support 2", "1 2 3\n1 2\n2 3\n\n", {"2", "4"},
       {"0,1", "0,1,2", "0,1,2,3", "0,2"}},
      {"maximum cuts the full set", "1 2 3\n1 2\n2 3\n\n", {"-7", "3"},
       {"0", "0,1", "0,1,2", "0,2"}},
      {"single support level", "1 2 3\n1 2\n2 3\n\n", {"2", "2"}, {"0,1", "0,2"}},
      {"minimum above the transaction count", "1 2 3\n1 2\n", {"3", "99"}, {}},
      {"huge maximum", "4\n4\n", {"1", "99999999999999999999999"}, {"0,1"}},
      {"empty file", "", {"0", "10"}, {}},
      {"blank lines and carriage returns", "7\r\n\r\n7 8\r\n", {"1", "3"},
       {"0,1,2", "0,2", "2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = testsupport::make_temp_dir();
    write_file(dir + "/t.dat", c.input);
    auto args = c.args;
    args.push_back(dir + "/out.txt");
    args.push_back(dir + "/t.dat");
    const auto r = run_program(kProg, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(normalised_lines(read_file(dir + "/out.txt")), c.lines);
  }
}

// The parser's errors (their messages and statuses are in
// command_line_cases.h) reach standard error as one line, with status 1,
// before any file is read or written.
TEST(Cli, ParserErrorsAreOneLineAndWriteNothing) {
  for (const auto& c : fim_test::kParseCases) {
    // An empty error marks a case that the parser accepts, which has no message to check here.
    if (c.error.empty()) continue;
    SCOPED_TRACE(c.name);
    const std::string dir = testsupport::make_temp_dir();
    // No input file is prepared, so a program that opened its files before finishing the argument
    // checks would report a different error. The two snapshots show whether the run created,
    // changed or removed anything in the directory.
    const auto before = testsupport::snapshot(dir);
    const auto r = run_program(kProg, std::vector<std::string>(c.args.begin(), c.args.end()), "", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.error + "\n");
    EXPECT_EQ(testsupport::differences(before, testsupport::snapshot(dir)), "");
  }
}

// The support range is resolved once the transactions are counted: a
// MINSUP above MAXSUP fails then, and leaves no output file.
TEST(Cli, SupportRangesOverTheTransactionCount) {
  for (const auto& c : fim_test::kRangeCases) {
    SCOPED_TRACE(c.name);
    const std::string dir = testsupport::make_temp_dir();
    // Each transaction is the same single item, so the cases depend on the number of transactions
    // c.n and not on what they hold.
    write_file(dir + "/t", testsupport::repeat("1\n", c.n));
    const auto r = run_program(kProg, std::vector<std::string>(c.args.begin(), c.args.end()), "", dir);
    // The result text of a case serves two purposes: with the prefix "Error: " it is the exact
    // message expected, otherwise it only means that the run must succeed. The status, the error
    // stream and the presence of the output file all follow from this one flag.
    const bool fails = c.result.rfind("Error: ", 0) == 0;
    EXPECT_EQ(r.status, fails ? 1 : 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, fails ? c.result + "\n" : "");
    EXPECT_EQ(std::ifstream(dir + "/o").good(), !fails);
  }
}

TEST(Cli, FileErrorsAreOneLineAndStatusOne) {
  const std::string dir = testsupport::make_temp_dir();
  write_file(dir + "/t.dat", "1 2\n2\n");
  write_file(dir + "/bad.dat", "1 2\n2 three\n");
  const std::string out = dir + "/out.txt";
  // Each case breaks one stage. A directory can be opened for reading but not read, hence "cannot
  // read" and not "cannot open". /dev/full opens normally and fails on write, while the missing
  // folder already fails on open.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"missing transactions file", {"1", "2", out, dir + "/none.dat"},
       "Error: cannot open transactions file '" + dir +
           "/none.dat': No such file or directory\n"},
      {"transactions file is a directory", {"1", "2", out, dir},
       "Error: cannot read transactions file '" + dir + "': Is a directory\n"},
      {"bad character names the line", {"1", "2", out, dir + "/bad.dat"},
       "Error: transactions file '" + dir +
           "/bad.dat', line 2: invalid character 't'\n"},
      {"output in a missing folder", {"1", "2", dir + "/no/out.txt", dir + "/t.dat"},
       "Error: cannot open output file '" + dir +
           "/no/out.txt': No such file or directory\n"},
      {"full disk", {"1", "2", "/dev/full", dir + "/t.dat"},
       "Error: cannot write output file '/dev/full': No space left on device\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = run_program(kProg, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(Cli, BadInputLeavesAnExistingOutputFileAlone) {
  const std::string dir = testsupport::make_temp_dir();
  write_file(dir + "/bad.dat", "1 2\n3;4\n");
  write_file(dir + "/out.txt", "old content\n");
  // The invalid ';' stands on the second line, after a good first one. For the old content to
  // survive, the whole input has to be parsed before OUTFILE is opened, since opening it for
  // output would truncate it.
  const auto r = run_program(kProg, {"1", "5", dir + "/out.txt", dir + "/bad.dat"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(dir + "/out.txt"), "old content\n");
}

TEST(Cli, WriteFailureLeavesNoShortFile) {
  // A file size limit makes the writes fail part way (SIGXFSZ is ignored,
  // so write(2) reports EFBIG): the partial file must not survive.
  const std::string dir = testsupport::make_temp_dir();
  // Item 100 is in every transaction and t % 7 splits them into seven groups. The full set takes
  // 13890 bytes as a line (10*2 + 90*3 + 900*4 + 2000*5, counting a separator for each index) and
  // the seven groups take the same again, so about 27 KB are due, well over the limit below.
  std::string input;
  for (int t = 0; t < 3000; ++t) input += std::to_string(t % 7) + " 100\n";
  write_file(dir + "/t.dat", input);
  // An ignored signal stays ignored across exec, so the trap has to come first; otherwise SIGXFSZ
  // would kill the program before it could report the error. With -c, the arguments after the
  // script become $0, $1 and $2, and exec makes the status the program's own.
  const std::string script = "trap '' XFSZ; ulimit -f 8; exec \"$0\" 1 3000 \"$1\" \"$2\"";
  const auto r = run_program("/bin/sh", {"-c", script, kProg, dir + "/out.txt",
                                         dir + "/t.dat"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: cannot write output file '" + dir +
                       "/out.txt': File too large\n");
  EXPECT_EQ(read_file(dir + "/out.txt"), "");
  // Reading gives "" for a missing file as well as for an empty one, so only this check shows that
  // the file was removed.
  EXPECT_FALSE(std::ifstream(dir + "/out.txt").good());
}

TEST(Cli, WriteFailureThroughALinkEmptiesTheTarget) {
  // The link itself is left in place; the file it names keeps nothing.
  const std::string dir = testsupport::make_temp_dir();
  std::string input;
  for (int t = 0; t < 3000; ++t) input += std::to_string(t % 7) + " 100\n";
  write_file(dir + "/t.dat", input);
  write_file(dir + "/target.txt", "old\n");
  // This must hold before going on: without the link the program would create an ordinary file at
  // link.txt, and the run would no longer test writing through a link.
  ASSERT_EQ(symlink((dir + "/target.txt").c_str(), (dir + "/link.txt").c_str()), 0);
  const std::string script = "trap '' XFSZ; ulimit -f 8; exec \"$0\" 1 3000 \"$1\" \"$2\"";
  const auto r = run_program("/bin/sh", {"-c", script, kProg, dir + "/link.txt",
                                         dir + "/t.dat"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: cannot write output file '" + dir +
                       "/link.txt': File too large\n");
  // Unlike in the test without a link, the target must still exist. An empty read alone would not
  // tell an emptied file from a removed one.
  EXPECT_TRUE(std::ifstream(dir + "/target.txt").good());
  EXPECT_EQ(read_file(dir + "/target.txt"), "");
}

// The number is repeated as it was given to -l, so callers pass the limit itself and not the size
// of the output.
std::string limit_error(uint64_t bytes) {
  return "Error: the output would exceed the limit of " + std::to_string(bytes) +
         " bytes set with -l\n";
}

TEST(Cli, OutputOverTheLimitFailsAndLeavesNoFile) {
  // An existing file at OUTFILE is replaced and then removed; an output of
  // no bytes fits any limit.
  const std::string dir = testsupport::make_temp_dir();
  write_file(dir + "/t.dat", "1 2 3\n1 2\n2 3\n\n");
  // The full output of this input in index form is 24 bytes (lines of 8, 6, 4, 4 and 2), which is
  // over 10. The last case asks for a support of at least 5 among 4 transactions, so it has
  // nothing to write and passes even a limit of 0.
  const struct {
    const char* name;
    std::vector<std::string> args;  // OUTFILE and TRANSFILE are appended
    std::string err;                // empty: succeeds with an empty file
  } cases[] = {
      {"limit of 10 bytes", {"-l", "10", "0", "4"}, limit_error(10)},
      {"limit of 0 bytes", {"-l0", "-f", "items", "0", "4"}, limit_error(0)},
      {"limit of 0 bytes and nothing to write", {"-l", "0", "5", "9"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written again for each case, because a failing case removes the file. It also shows that a
    // successful run with no output still replaces the old content by an empty file.
    write_file(dir + "/out.txt", "old content\n");
    auto args = c.args;
    args.push_back(dir + "/out.txt");
    args.push_back(dir + "/t.dat");
    const auto r = run_program(kProg, args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
    EXPECT_EQ(std::ifstream(dir + "/out.txt").good(), c.err.empty());
    EXPECT_EQ(read_file(dir + "/out.txt"), "");
  }
}

TEST(Cli, OutputOfExactlyTheLimitIsComplete) {
  // Every subset of 13 items once: 8192 closed sets, whose transaction
  // lists (about 8 MB) take several buffers; the item lines take one.
  std::string input;
  // The bits of set choose the items: 5 gives the transaction "0 2", and 0 gives an empty one. An
  // itemset of k items lies in the 2^(13-k) transactions that contain it, and no two itemsets
  // share the same transactions, so each of the 8192 itemsets is closed.
  for (uint32_t set = 0; set < (1u << 13); ++set) {
    for (uint32_t i = 0; i < 13; ++i)
      if (set >> i & 1) input += std::to_string(i) + " ";
    input += "\n";
  }
  const std::string dir = testsupport::make_temp_dir();
  write_file(dir + "/t.dat", input);
  const std::string out = dir + "/out.txt";
  for (const std::string format : {"tids", "items", "both"}) {
    for (const bool to_file : {true, false}) {
      SCOPED_TRACE(format + (to_file ? " to a file" : " to standard output"));
      // Pass {} for no limit or {"-l", N} for one. The output file is removed before each run, so
      // a file left by an earlier run cannot pass for the result of this one.
      auto run = [&](std::vector<std::string> limit) {
        std::vector<std::string> args = {"-f", format};
        args.insert(args.end(), limit.begin(), limit.end());
        args.insert(args.end(), {"1", "8192", to_file ? out : "-", dir + "/t.dat"});
        std::remove(out.c_str());
        return run_program(kProg, args);
      };
      const auto unlimited = run({});
      ASSERT_EQ(unlimited.status, 0) << unlimited.err;
      const std::string full = to_file ? read_file(out) : unlimited.out;
      // Guards the checks below: a short or empty output would make the comparisons at the limit
      // say little.
      ASSERT_GT(full.size(), 100000u);

      const auto exact = run({"-l", std::to_string(full.size())});
      EXPECT_EQ(exact.status, 0) << exact.err;
      EXPECT_EQ(exact.err, "");
      // Comparing to a bool keeps a mismatch from printing two strings of several megabytes.
      EXPECT_TRUE(to_file ? read_file(out) == full : exact.out == full);

      // The limit is inclusive: full.size() bytes must pass, and one byte less must fail.
      const uint64_t short_by_one = full.size() - 1;
      const auto over = run({"-l", std::to_string(short_by_one)});
      EXPECT_EQ(over.status, 1);
      EXPECT_EQ(over.err, limit_error(short_by_one));
      if (to_file) {
        EXPECT_EQ(over.out, "");
        EXPECT_FALSE(std::ifstream(out).good());
      } else {
        // Standard output keeps what was written: whole buffers of the
        // output's beginning, and only the last one was refused.
        EXPECT_LE(over.out.size(), short_by_one);
        EXPECT_GT(over.out.size() + fim::OutputWriter::kDefaultCapacity, short_by_one);
        // What reached standard output must be an exact prefix of the full output, with nothing
        // reordered or skipped before the refused buffer.
        EXPECT_EQ(full.compare(0, over.out.size(), over.out), 0);
      }
    }
  }
}

TEST(Cli, ClosedPipeIsAWriteError) {
  const std::string dir = testsupport::make_temp_dir();
  std::string input;
  // The only closed set is all 20000 transactions, a line of 108890 bytes. That is more than a
  // Linux pipe holds by default (64 KiB), so the write cannot finish unread, even if the program
  // starts writing before "true" has exited.
  for (int t = 0; t < 20000; ++t) input += "1\n";
  write_file(dir + "/t.dat", input);
  // The status of a pipeline is that of its last command, here "true", so the program's own status
  // is echoed to standard error and checked there. The message can only appear if SIGPIPE does not
  // end the program first.
  const std::string script =
      "{ \"$0\" 1 20000 /dev/stdout \"$1\"; echo \"status $?\" >&2; } | true";
  const auto r = run_program("/bin/sh", {"-c", script, kProg, dir + "/t.dat"});
  EXPECT_EQ(r.err,
            "Error: cannot write output file '/dev/stdout': Broken pipe\nstatus 1\n");
}

TEST(Cli, MatchesBruteForceThroughTheProgram) {
  for (unsigned seed = 0; seed < 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    fim_test::Rows rows(1 + rng() % 30);
    std::string text;
    for (auto& row : rows) {
      for (int i = 0; i < 9; ++i)
        if (rng() % 3 == 0) row.push_back(static_cast<uint64_t>(i) * 11);
      for (uint64_t v : row) text += std::to_string(v) + " ";
      text += "\n";
    }
    // lo runs from 0 to 3 and hi may exceed the number of rows, so the ranges include a minimum of
    // 0, which counts as 1, and ranges that no set falls into.
    const int64_t lo = rng() % 4, hi = lo + rng() % (rows.size() + 1);
    std::vector<std::string> expected;
    for (const auto& tids : fim_test::brute_force_closed(rows, lo, hi)) {
      expected.push_back(join(tids));
    }
    // The brute force set is ordered by number, {2} before {10}, while normalised_lines() orders
    // text, "10" before "2". Without this sort equal results would compare as different.
    std::sort(expected.begin(), expected.end());
    const std::string dir = testsupport::make_temp_dir();
    write_file(dir + "/t.dat", text);
    const auto r = run_program(kProg, {std::to_string(lo), std::to_string(hi),
                                       dir + "/out.txt", dir + "/t.dat"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(normalised_lines(read_file(dir + "/out.txt")), expected);
  }
}

// The lines the program must write for `rows` in the range, in each form:
// the items of a closed set are those of all its transactions.
std::vector<std::string> expected_lines(const fim_test::Rows& rows, int64_t lo,
                                        int64_t hi, const std::string& format) {
  std::vector<std::string> lines;
  for (const auto& tids : fim_test::brute_force_closed(rows, lo, hi)) {
    // tids[0] exists because in_range() keeps no set of size 0. Starting from the items of that
    // transaction, the loop intersects with the others; std::set also merges repeated items and
    // puts the values in ascending order.
    std::set<uint64_t> items(rows[tids[0]].begin(), rows[tids[0]].end());
    for (uint32_t t : tids) {
      std::set<uint64_t> kept;
      for (uint64_t v : rows[t])
        if (items.count(v)) kept.insert(v);
      items = kept;
    }
    // The items form is built first and the both form extends it: items 1, 2 and 5 shared by
    // transactions 0 and 2 give "1 2 5 (2)", then a tab and "0,2".
    std::string line;
    for (uint64_t v : items) line.append(std::to_string(v)).append(" ");
    line.append("(").append(std::to_string(tids.size())).append(")");
    if (format == "items") lines.push_back(line);
    if (format == "both") lines.push_back(line.append("\t").append(join(tids)));
    if (format == "tids") lines.push_back(join(tids));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Lines of the output with the indices of each line sorted, lines sorted.
std::vector<std::string> sorted_lines(const std::string& content) {
  std::vector<std::string> lines;
  std::istringstream in(content);
  std::string line;
  while (std::getline(in, line)) {
    // The form is recognised from the line itself. Without '(' it is a plain index list and is
    // normalised whole; with a tab only the part after it is. Items are left as written, so a
    // wrong item order still shows. The added line end makes normalised_lines() return one element
    // even for an empty text, which [0] relies on.
    const size_t tab = line.find('\t');
    if (line.find('(') == std::string::npos)
      line = normalised_lines(line + "\n")[0];
    else if (tab != std::string::npos)
      line = line.substr(0, tab + 1) + normalised_lines(line.substr(tab + 1) + "\n")[0];
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(Cli, EveryFormatMatchesBruteForce) {
  // Item values far apart and out of order in the file, some items in
  // every transaction, so that both the renumbering and the common items
  // show in the itemsets.
  const uint64_t values[] = {900, 7, 18446744073709551615u, 31, 100000, 5, 64, 2, 4096};
  for (unsigned seed = 0; seed < 16; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    fim_test::Rows rows(1 + rng() % 40);
    std::string text;
    for (auto& row : rows) {
      // Counting down puts the values into the file in an order that is not ascending. values[0],
      // 900, is in every transaction for even seeds and in none for odd ones; each other value has
      // a chance of 40, 60 or 80 percent, depending on seed % 3.
      for (int i = 8; i >= 0; --i)
        if (i == 0 ? seed % 2 == 0 : rng() % 5 < 2 + seed % 3) row.push_back(values[i]);
      for (uint64_t v : row) text += std::to_string(v) + " ";
      text += "\n";
    }
    const int64_t lo = rng() % 4, hi = lo + rng() % (rows.size() + 1);
    const std::string dir = testsupport::make_temp_dir();
    write_file(dir + "/t.dat", text);
    for (const std::string format : {"tids", "items", "both"}) {
      SCOPED_TRACE(format);
      const auto r = run_program(kProg, {"-f", format, std::to_string(lo),
                                         std::to_string(hi), "-", dir + "/t.dat"});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      // sorted_lines() cannot see whether the last line was ended, so that is checked on the raw
      // output.
      EXPECT_TRUE(r.out.empty() || r.out.back() == '\n');
      EXPECT_EQ(sorted_lines(r.out), expected_lines(rows, lo, hi, format));
    }
  }
}

TEST(Cli, FormatsOfAWorkedExample) {
  // Items 1 and 2 lie in every transaction: the closure of the empty set
  // holds them; with none in common it is "(N)".
  const struct {
    const char* input;
    const char* format;
    const char* out;  // lines in the program's order
  } cases[] = {
      {"2 1 5\n1 2\n1 2 5 9\n", "items", "1 2 (3)\n1 2 5 (2)\n1 2 5 9 (1)\n"},
      {"2 1 5\n1 2\n1 2 5 9\n", "both", "1 2 (3)\t0,1,2\n1 2 5 (2)\t0,2\n1 2 5 9 (1)\t2\n"},
      {"3\n4\n", "items", "(2)\n3 (1)\n4 (1)\n"},
      {"3\n4\n", "tids", "0,1\n0\n1\n"},
      {"", "items", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " of " + c.input);
    const std::string dir = testsupport::make_temp_dir();
    write_file(dir + "/t.dat", c.input);
    const auto r = run_program(kProg, {"-f", c.format, "1", "9", "-", dir + "/t.dat"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Both sides go through sorted_lines(), so the order of the lines plays no part in this
    // comparison.
    EXPECT_EQ(sorted_lines(r.out), sorted_lines(c.out));
  }
}

TEST(Cli, PercentagesAndTheFourArgumentForm) {
  // Ten transactions: 15% is support 2 as a minimum (1.5 up), 1 as a
  // maximum (1.5 down); 10% is exactly 1 both ways.
  std::string input;
  // Item 1 is in transactions 0 to 4, item 2 in 0 and 1 and only beside item 1, and item 3 in 5 to
  // 9. The closed sets therefore have supports 10, 5, 2 and 5.
  for (int t = 0; t < 10; ++t) input += (t < 2 ? "1 2\n" : t < 5 ? "1\n" : "3\n");
  const std::string dir = testsupport::make_temp_dir();
  write_file(dir + "/t.dat", input);
  auto lines = [&](std::vector<std::string> args) {
    args.push_back("-");
    args.push_back(dir + "/t.dat");
    const auto r = run_program(kProg, args);
    EXPECT_EQ(r.status, 0) << r.err;
    return sorted_lines(r.out);
  };
  EXPECT_EQ(lines({"15%", "100%"}), lines({"2", "10"}));
  EXPECT_EQ(lines({"-f", "items", "15%", "100%"}),
            (std::vector<std::string>{"(10)", "1 (5)", "1 2 (2)", "3 (5)"}));
  // No closed set here has support 1, so both sides are empty. A maximum of 15% rounded up to 2
  // would let "1 2 (2)" through and break the equality.
  EXPECT_EQ(lines({"10%", "15%"}), lines({"1", "1"}));
  EXPECT_EQ(lines({"10%", "10%"}), lines({"1", "1"}));
  // The four-argument form writes the same file as before: to OUTFILE,
  // nothing on standard output.
  const auto r = run_program(kProg, {"2", "10", dir + "/out.txt", dir + "/t.dat"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(sorted_lines(read_file(dir + "/out.txt")), lines({"-f", "tids", "2", "10"}));
}

TEST(Cli, HelpAndStandardOutput) {
  const auto help = run_program(kProg, {"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // rfind with position 0 can match only at the start, so this checks that the help text begins
  // with the program's name.
  EXPECT_EQ(help.out.rfind("fim_closed: ", 0), 0u);
  EXPECT_NE(help.out.find("\nUSAGE: fim_closed [-h] [-f tids|items|both] [-l BYTES] [-t N] "
                          "MINSUP MAXSUP OUTFILE TRANSFILE\n"),
            std::string::npos);
  EXPECT_NE(help.out.find("\t-t N : "), std::string::npos);
  EXPECT_NE(help.out.find("\t-f items : "), std::string::npos);
  EXPECT_NE(help.out.find("\t-l BYTES : "), std::string::npos);

  // A full standard output is a write error, and a file named "-" is
  // never created.
  const std::string dir = testsupport::make_temp_dir();
  write_file(dir + "/t.dat", "1 2\n2\n");
  // "-" would be a relative name if taken as a file, so the shell first changes into dir, where
  // the check below looks for it. The "x" only fills $1 so that dir becomes $2.
  const auto r = run_program("/bin/sh", {"-c", "cd \"$2\" && exec \"$0\" -f items 1 2 - "
                                               "t.dat > /dev/full", kProg, "x", dir});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: cannot write standard output: No space left on device\n");
  EXPECT_FALSE(std::ifstream(dir + "/-").good());
}

}  // namespace

namespace {

// Random transactions: `rows` rows over `items` items, each item in a row
// with chance 1 / spread.
std::string random_transactions(unsigned seed, int rows, int items, unsigned spread) {
  // The standard fixes the sequence of mt19937 for a given seed, and the raw values are used
  // without a distribution, so a seed gives the same transactions everywhere.
  std::mt19937 rng(seed);
  std::string text;
  for (int r = 0; r < rows; ++r) {
    for (int i = 0; i < items; ++i)
      if (rng() % spread == 0) text += std::to_string(i * 3) + " ";
    text += "\n";
  }
  return text;
}

// Every subset of 13 items once: 8192 closed sets, about 8 MB of
// transaction lists.
std::string every_subset_of_13() {
  std::string input;
  for (uint32_t set = 0; set < (1u << 13); ++set) {
    for (uint32_t i = 0; i < 13; ++i)
      if (set >> i & 1) input += std::to_string(i) + " ";
    input += "\n";
  }
  return input;
}

TEST(Cli, EveryThreadCountWritesTheSameBytes) {
  const std::string dir = testsupport::make_temp_dir();
  // Dense data goes to the bitmap core, sparse data to the list core.
  write_file(dir + "/dense.dat", random_transactions(1, 300, 20, 2));
  write_file(dir + "/sparse.dat", random_transactions(2, 2000, 400, 40));
  const std::string out = dir + "/out.txt";
  for (const std::string data : {"dense", "sparse"}) {
    for (const std::string format : {"tids", "items", "both", "packed"}) {
      // The first range admits the full set of transactions. The second cuts it off: 30% is at
      // most 90 of the 300 dense rows and 600 of the 2000 sparse ones.
      for (const auto& [lo, hi] : {std::pair<std::string, std::string>{"2", "100%"},
                                   {"5", "30%"}}) {
        for (const bool to_file : {true, false}) {
          SCOPED_TRACE(data + " " + format + " " + lo + ".." + hi +
                       (to_file ? " to a file" : " to standard output"));
          auto run = [&](std::vector<std::string> threads) {
            std::vector<std::string> args = {"-f", format};
            args.insert(args.end(), threads.begin(), threads.end());
            args.insert(args.end(), {lo, hi, to_file ? out : "-", dir + "/" + data + ".dat"});
            std::remove(out.c_str());
            const auto r = run_program(kProg, args);
            // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this
            // lambda has to return the output.
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            return to_file ? read_file(out) : r.out;
          };
          // The run without -t is the reference. The outputs are compared byte by byte and
          // unsorted, so the order of the lines must not depend on the number of threads either.
          const std::string want = run({});
          ASSERT_GT(want.size(), 10000u);
          for (const std::string t : {"1", "2", "7", "0"}) {
            SCOPED_TRACE("-t " + t);
            EXPECT_TRUE(run({"-t", t}) == want) << "output differs from the one without -t";
          }
        }
      }
    }
  }
}

// The output limit and failed writes end a run on four threads as they end
// a run on one: the same message, status 1, no file left.
TEST(Cli, FailuresOnFourThreads) {
  const std::string dir = testsupport::make_temp_dir();
  write_file(dir + "/dense.dat", every_subset_of_13());
  write_file(dir + "/sparse.dat", random_transactions(3, 20000, 600, 50));
  const std::string out = dir + "/out.txt";
  for (const std::string data : {"dense", "sparse"}) {
    SCOPED_TRACE(data);
    const std::string input = dir + "/" + data + ".dat";
    auto run = [&](std::vector<std::string> options) {
      std::remove(out.c_str());
      options.insert(options.end(), {"1", "100%", out, input});
      return run_program(kProg, options);
    };
    const auto full = run({});
    ASSERT_EQ(full.status, 0) << full.err;
    const std::string bytes = read_file(out);
    // The failures below need an output far larger than the 100000 byte limit, the file size limit
    // of 64 blocks and what a pipe can hold; otherwise the run could finish before it meets them.
    ASSERT_GT(bytes.size(), 3000000u);

    const auto exact = run({"-t", "4", "-l", std::to_string(bytes.size())});
    EXPECT_EQ(exact.status, 0) << exact.err;
    EXPECT_TRUE(read_file(out) == bytes);
    // The limit strikes at the first byte, in the middle of the output and at its very last byte.
    // The explicit uint64_t gives the braced list the single element type it needs.
    for (const uint64_t limit : {uint64_t{0}, uint64_t{100000}, bytes.size() - 1}) {
      const auto over = run({"-t", "4", "-l", std::to_string(limit)});
      EXPECT_EQ(over.status, 1);
      EXPECT_EQ(over.err, limit_error(limit));
      EXPECT_FALSE(std::ifstream(out).good());
    }

    // In the last case head stops after 1000 bytes and closes the pipe while the program still has
    // megabytes to write.
    const struct {
      const char* name;
      std::string script;  // $0 the program, $1 OUTFILE, $2 TRANSFILE
      std::string err;
    } writes[] = {
        {"file size limit", "trap '' XFSZ; ulimit -f 64; exec \"$0\" -t 4 1 100% \"$1\" \"$2\"",
         "Error: cannot write output file '" + out + "': File too large\n"},
        {"full disk", "exec \"$0\" -t 4 1 100% - \"$2\" > /dev/full",
         "Error: cannot write standard output: No space left on device\n"},
        {"closed pipe", "{ \"$0\" -t 4 1 100% /dev/stdout \"$2\"; echo \"status $?\" >&2; } | "
         "head -c 1000 > /dev/null",
         "Error: cannot write output file '/dev/stdout': Broken pipe\nstatus 1\n"},
    };
    for (const auto& w : writes) {
      SCOPED_TRACE(w.name);
      std::remove(out.c_str());
      const auto r = run_program("/bin/sh", {"-c", w.script, kProg, out, input});
      EXPECT_EQ(r.err, w.err);
      EXPECT_FALSE(std::ifstream(out).good());
      // A script that echoes the status ends in a pipeline, whose own status is that of head. For
      // it the program's status is already checked as part of w.err.
      if (w.script.find("status") == std::string::npos) {
        EXPECT_EQ(r.status, 1);
      }
    }
  }

  // A signal while the threads mine: dense transactions whose closed sets
  // take minutes, the output file open from the start.
  std::mt19937 rng(3);
  std::string slow;
  for (int t = 0; t < 1000; ++t) {
    for (int item = 0; item < 40; ++item)
      if (rng() % 2) slow += std::to_string(item) + " ";
    slow += "\n";
  }
  write_file(dir + "/slow.dat", slow);
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    std::remove(out.c_str());
    // The last argument tells when OUTFILE exists, so that the signal arrives once the run is
    // under way and there is a file to clean up.
    const auto r = testsupport::run_program_and_signal(
        kProg, {"-t", "4", "1", "1", out, dir + "/slow.dat"}, "", sig,
        [&] { return std::ifstream(out).good(); });
    // The usual convention for an end by signal: 130 for SIGINT and 143 for SIGTERM.
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_FALSE(std::ifstream(out).good());
  }
}

}  // namespace
