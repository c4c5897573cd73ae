// permsig with a miner that is not the toolkit's own: it asks the miner
// `--version` once, and a miner whose answer does not begin with
// "fim_closed " gets exactly the four arguments MINSUP MAXSUP OUTFILE
// TRANSFILE in every run, the listing of -o included, whose items then
// come from the transactions file. Every report, table and picture is the
// one the own miner gives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli_util.h"
#include "test_text.h"

using namespace permsig_cli;

namespace {

using permsig_cli::random_data;  // not the C library's struct random_data

// The words of every line of a miner's argument log.
std::vector<std::vector<std::string>> logged_calls(const std::string& log) {
  std::vector<std::vector<std::string>> calls;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> call;
    std::string w;
    while (words >> w) call.push_back(w);
    calls.push_back(call);
  }
  return calls;
}

// Every run of the table with the strict four-argument stand-in, the own
// stand-in and the project's miner: the same standard output (time and
// memory figures masked), table and picture. The strict stand-in refuses
// any other argument, so a run that passes got exactly four.
TEST(PermsigPlainMiner, SameReportTableAndPictureAsTheOwnMiner) {
  struct Case {
    DataShape data;  // n_trans 0: the nine transactions of kTrans9
    std::vector<std::string> args;
  };
  const std::vector<std::string> outputs = {"-o", "sig.tsv", "-p", "null.svg"};
  auto with_outputs = [&](std::vector<std::string> args) {
    args.insert(args.begin(), outputs.begin(), outputs.end());
    return args;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0, 0, 0}, {"3", "0.5", "3", "labels.txt", "trans.dat", "tmp.out", "0"}},
      {{0, 0, 0, 0, 0}, with_outputs({"40", "1", "1", "labels.txt", "trans.dat", "tmp.out", "0"})},
      {{61, 40, 8, 0.35, 0.3}, with_outputs({"200", "0.05", "1", "labels.txt", "trans.dat", "tmp.out", "5"})},
      // Every level mined on demand, by the search's threads.
      {{62, 57, 8, 0.3, 0.2},
       with_outputs({"-t", "3", "455", "0.05", "58", "labels.txt", "trans.dat", "tmp.out", "-7"})},
      {{63, 33, 7, 0.45, 0.5}, with_outputs({"-m", "100000000", "130", "1", "-3", "labels.txt", "trans.dat",
                                              "tmp.out", "11"})},
  };
  std::vector<std::string> miners = {STANDIN_MINER_PATH};
#ifdef REAL_MINER_PATH
  miners.push_back(REAL_MINER_PATH);
#endif
  for (const Case& c : cases) {
    Layout plain(STRICT_MINER_PATH);
    if (c.data.n_trans == 0) {
      plain.write_nine();
    } else {
      write_data(plain, random_data(c.data));
    }
    RunResult p = plain.run(c.args);
    const std::string where = "data " + std::to_string(c.data.rng_seed) + ", J " + c.args[c.args.size() - 7];
    ASSERT_EQ(p.status, 0) << where << ": " << p.err;
    EXPECT_EQ(p.err, "") << where;
    for (const std::string& miner : miners) {
      Layout own(miner);
      own.write("trans.dat", read_file(plain.work + "/trans.dat"));
      own.write("labels.txt", read_file(plain.work + "/labels.txt"));
      RunResult o = own.run(c.args);
      ASSERT_EQ(o.status, 0) << where << ", " << miner << ": " << o.err;
      EXPECT_EQ(without_times(p.out), without_times(o.out)) << where << ", " << miner;
      for (const char* file : {"sig.tsv", "null.svg"})
        EXPECT_EQ(read_file(plain.work + "/" + file), read_file(own.work + "/" + file))
            << where << ", " << miner << ": " << file;
    }
    EXPECT_FALSE(fs::exists(plain.work + "/tmp.out")) << where;
  }
}

// What a miner answers to `--version` decides: only a first line that
// begins with "fim_closed " makes it the own miner, which gets "-l BYTES"
// and "-t N" first, and "-f packed" in the store's runs; any other answer, none, a hang or a flood of output gives the
// four arguments alone. The question is asked once per run, before
// anything is printed, and what the miner started for it does not outlive
// it.
struct VersionCase {
  const char* name;
  std::string answer;  // what the script does for --version
  bool own;
};
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

const VersionCase kVersionAnswers[] = {
    {"the own miner's line", "echo 'fim_closed 0.1.0'", true},
    {"the line without its line end", "printf 'fim_closed 1'", true},
    {"endless lines", "yes 'fim_closed 1'", true},
    {"a child left behind", "sleep 60 & echo $! > probe_child.pid; echo 'fim_closed 1'", true},
    {"no space after the name", "echo 'fim_closed'", false},
    {"another name", "echo 'fim_closed_other 1'", false},
    {"a blank first", "echo ' fim_closed 1'", false},
    {"on the second line", "echo 'miner 2.0'; echo 'fim_closed 1'", false},
    {"on standard error", "echo 'fim_closed 1' >&2", false},
    {"a usage error", "echo 'usage: miner MINSUP MAXSUP OUTFILE TRANSFILE' >&2; exit 2", false},
    {"nothing", "exit 0", false},
    {"reads its input", "cat", false},
    {"endless other lines", "yes 'fim_closed'", false},
    {"killed", "kill -9 $$", false},
    {"hangs", "exec sleep 60", false},
};

class PermsigVersionAnswer : public ::testing::TestWithParam<VersionCase> {};

TEST_P(PermsigVersionAnswer, OnlyTheOwnMinersLineGetsTheOptions) {
  const VersionCase& c = GetParam();
  Layout l("");
  l.write_nine();
  write_file(l.miner, "#!/bin/sh\n"
                      "if [ \"$1\" = --version ]; then echo \"$@\" >> questions.log; " + c.answer + "; exit 0; fi\n"
                      "echo \"$@\" >> args.log\n"
                      "[ \"$1\" = -l ] && shift 2\n"
                      "[ \"$1\" = -t ] && shift 2\n"
                      "exec '" STANDIN_MINER_PATH "' \"$@\"\n");
  chmod(l.miner.c_str(), 0755);
  const auto start = std::chrono::steady_clock::now();
  RunResult r = l.run({"-o", "sig.tsv", "3", "1", "3", "labels.txt", "trans.dat", "tmp.out", "0"});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_LT(seconds, 30) << "the question has a time limit";
  EXPECT_EQ(read_file(l.work + "/questions.log"), "--version\n");
  const auto calls = logged_calls(read_file(l.work + "/args.log"));
  ASSERT_GE(calls.size(), 2u);
  for (size_t k = 0; k < calls.size(); k++) {
    const auto& call = calls[k];
    if (c.own) {
      ASSERT_EQ(call.size(), 10u);
      EXPECT_EQ(call[0], "-l");
      EXPECT_EQ(call[2] + " " + call[3], "-t 1");
      // The store's runs take the packed form, the listing's the items too.
      EXPECT_EQ(call[4] + " " + call[5], k + 1 < calls.size() ? "-f packed" : "-f both");
    } else {
      EXPECT_EQ(call.size(), 4u);
    }
  }
  if (fs::exists(l.work + "/probe_child.pid")) {
    const pid_t child = (pid_t)std::stol(read_file(l.work + "/probe_child.pid"));
    EXPECT_TRUE(wait_until_gone(child, 5));
    if (!process_gone(child)) kill(child, SIGKILL);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PermsigVersionAnswer, ::testing::ValuesIn(kVersionAnswers), testsupport::CaseName());

// The plain miner's output in the listing is read by the rules of the
// pattern store's reader: blanks, carriage returns and text after the last
// line end as there, and the same lines refused.
struct ListingEditCase {
  const char* name;
  std::string edit;  // shell commands on the stand-in's output in "$3"
  bool ok;
};
void PrintTo(const ListingEditCase& c, std::ostream* os) { *os << c.name; }

// With these data, J = 3 and alpha = 1 the listing asks for supports 3..6.
const ListingEditCase kListingEdits[] = {
    {"as written", ":", true},
    {"blanks and carriage returns", "t=$(sed 's/,/ , /g; s/$/\\r/' \"$3\"); printf '%s\\n' \"$t\" > \"$3\"", true},
    {"a last line without its line end", "printf '0,1,2' >> \"$3\"", true},
    {"an index not below N", "printf '0,1,9\\n' >> \"$3\"", false},
    {"a repeated index", "printf '0,1,1\\n' >> \"$3\"", false},
    {"a support below the range", "printf '0,1\\n' >> \"$3\"", false},
    {"a support above the range", "printf '0,1,2,3,4,5,6\\n' >> \"$3\"", false},
    {"more fields than N", "printf '0,1,2,3,4,5,6,7,8,0\\n' >> \"$3\"", false},
};

class PermsigPlainListing : public ::testing::TestWithParam<ListingEditCase> {};

TEST_P(PermsigPlainListing, ReadsTheOutputAsTheStoreDoes) {
  const ListingEditCase& c = GetParam();
  Layout ref(STRICT_MINER_PATH);
  ref.write_nine();
  const std::vector<std::string> args = {"-o", "sig.tsv", "3", "1", "3", "labels.txt", "trans.dat", "tmp.out", "0"};
  RunResult want = ref.run(args);
  ASSERT_EQ(want.status, 0) << want.err;
  const std::string table = read_file(ref.work + "/sig.tsv");
  ASSERT_NE(table.find('\n'), table.size() - 1) << "the fixture lists some rows";
  Layout l("");
  l.write_nine();
  l.script_miner("'" STRICT_MINER_PATH "' \"$@\" || exit 1\n"
                 "if [ \"$1 $2\" = '3 6' ]; then " + c.edit + "; fi");
  RunResult r = l.run(args);
  if (c.ok) {
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(without_times(r.out), without_times(want.out));
    EXPECT_EQ(read_file(l.work + "/sig.tsv"), table);
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error in function read_significant while reading the file tmp.out\n");
    EXPECT_FALSE(fs::exists(l.work + "/sig.tsv"));
  }
  EXPECT_FALSE(fs::exists(l.work + "/tmp.out"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PermsigPlainListing, ::testing::ValuesIn(kListingEdits), testsupport::CaseName());

// The listing reads the transactions file itself: with -o and a plain
// miner a file it cannot read is refused before anything is printed; the
// same file without -o is the miner's business alone.
struct ListingTransactionsCase {
  const char* name;
  std::string trans;
  std::string err;
};
void PrintTo(const ListingTransactionsCase& c, std::ostream* os) { *os << c.name; }

const ListingTransactionsCase kUnreadableTransactions[] = {
    {"a letter", "1 2 3\n1 2\n2 3 4\n1 x\n2\n1 2 3 4\n3 4\n1 3\n2 4\n",
     "Error in function main: transactions file 'trans.dat', line 4: invalid character 'x'\n"},
    {"a carriage return inside a line", "1 2 3\n1 2\n2 3 4\n1 4\n2\n1 2 3 4\n3\r4\n1 3\n2 4\n",
     "Error in function main: transactions file 'trans.dat', line 7: carriage return inside a line\n"},
    {"an item beyond 64 bits", "1 2 3\n1 2\n2 3 4\n1 4\n2\n1 2 3 4\n3 4\n1 3\n2 18446744073709551616\n",
     "Error in function main: transactions file 'trans.dat', line 9: item value too large\n"},
};

class PermsigPlainListingTransactions : public ::testing::TestWithParam<ListingTransactionsCase> {};

TEST_P(PermsigPlainListingTransactions, RefusedFirst) {
  const ListingTransactionsCase& c = GetParam();
  Layout l(STRICT_MINER_PATH);
  l.write("trans.dat", c.trans);
  l.write("labels.txt", kLabels9);
  expect_refused(l.run({"-o", "sig.tsv", "3", "1", "3", "labels.txt", "trans.dat", "tmp.out", "0"}), l, c.err);
  EXPECT_FALSE(fs::exists(l.work + "/sig.tsv"));
  EXPECT_EQ(read_file(l.work + "/trans.dat"), c.trans);
  RunResult without = l.run({"3", "1", "3", "labels.txt", "trans.dat", "tmp.out", "0"});
  EXPECT_EQ(without.status, 0) << without.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, PermsigPlainListingTransactions, ::testing::ValuesIn(kUnreadableTransactions),
                         testsupport::CaseName());

// The file changed during the run: the listing finds other transactions.
TEST(PermsigPlainMiner, TransactionsChangedDuringTheRunAreRefused) {
  Layout l(STRICT_MINER_PATH);
  l.write_nine();
  l.script_miner("'" STRICT_MINER_PATH "' \"$@\" || exit 1\n"
                 "if [ \"$1 $2\" = '3 6' ]; then printf '1\\n' >> trans.dat; fi");
  RunResult r = l.run({"-o", "sig.tsv", "3", "1", "3", "labels.txt", "trans.dat", "tmp.out", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Error in function list_significant: the transactions file trans.dat holds 10 transactions, not the 9 "
            "it held at the start of the run\n");
  EXPECT_FALSE(fs::exists(l.work + "/sig.tsv"));
}

}  // namespace
