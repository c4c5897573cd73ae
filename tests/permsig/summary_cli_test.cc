// permsig -j FILE.json: the summary parses as JSON, holds exactly its
// documented keys, and every value is the report's (each real formatted
// as the report formats it gives the report's text); the report gains one
// line; refused paths and failed runs leave no file.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_util.h"

using namespace permsig_cli;
using nlohmann::json;

namespace {

using permsig_cli::random_data;  // not the C library's struct random_data

// Newlines are dropped and blank lines are kept as empty strings. A newline at the very end adds
// no extra empty entry.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) v.push_back(line);
  return v;
}

// The whole line has to match, leading tabs included; a line that merely contains the text does
// not count.
bool has_line(const std::string& out, const std::string& line) {
  for (const std::string& l : lines_of(out))
    if (l == line) return true;
  return false;
}

// The format must hold exactly one conversion, for a double. Text beyond 127 characters would be
// cut by snprintf.
std::string format_real(const char* format, double v) {
  char buf[128];
  snprintf(buf, sizeof buf, format, v);
  return buf;
}

// The counterpart for integers; the conversion must be %lld to match the long long passed.
std::string format_whole(const char* format, long long v) {
  char buf[128];
  snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Comparing this set with the documented one fails on a missing key and on an extra key alike,
// while the order of the keys is ignored.
std::set<std::string> keys_of(const json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

// The profile's members and the report's line of each (one conversion).
struct ProfileLine {
  const char* key;
  const char* line;
  // Chooses format_real or format_whole and so must agree with the conversion in the line: %f
  // needs true and %lld needs false, as a mismatch is undefined behaviour in snprintf.
  bool real;
};
// The leading tabs belong to the report's text and are compared exactly. A new profile member
// needs an entry here, or the key comparison at the end of expect_summary_agrees fails.
const ProfileLine kProfileLines[] = {
    {"cpu_seconds_total", "Total execution time: %f (s).", true},
    {"cpu_seconds_initialisation", "\t Initialisation time: %f (s).", true},
    {"cpu_seconds_mining", "\t Mining time: %f (s).", true},
    {"cpu_seconds_file_io", "\t File I/O time: %f (s).", true},
    {"cpu_seconds_cell_counts_and_p_values", "\t Time computing cell-counts and P-values: %f (s).", true},
    {"cell_counts_computed", "\t\t Number of cell-counts computed: %lld.", false},
    {"total_dataset_frequency", "\t\t Total dataset frequency: %lld.", false},
    {"p_values_computed", "\t\t Number of P-values computed: %lld.", false},
    {"cpu_seconds_termination", "\t Time to terminate algorithm: %f (s).", true},
    {"peak_memory_kib", "Peak memory consumption: %lld (KB in Linux, B in Mac OS X).", false},
    {"transaction_lists_in_memory", "\t Number of transaction lists in memory: %lld", false},
    {"transactions_in_memory", "\t Number of transactions in memory: %lld", false},
    {"transaction_lists_memory_mib", "\t\t Memory consumption of transaction keeping: %f (MB).", true},
    {"hypergeom_cache_rows", "\t Number of rows in Hypergeom PDF cache: %lld", false},
    {"p_value_cache_rows", "\t Number of rows in P-value cache: %lld", false},
    {"caches_memory_mib", "\t\t Memory consumption of caches: %f (MB).", true},
    {"peak_memory_children_kib",
     "Peak memory consumption of children processes: %lld (KB in Linux, B in Mac OS X).", false},
};

// Every value of summary `s` against the report `out` of the run with the
// operands `ops` (J alpha sigma_lamp labels trans tmp seed) and the labels
// `labels`; `table` is the -o path or "".
void expect_summary_agrees(const json& s, const std::string& out, const std::vector<std::string>& ops,
                           const std::vector<int>& labels, const std::string& table) {
  EXPECT_EQ(keys_of(s), (std::set<std::string>{"inputs", "data", "results", "profile"}));

  const json& in = s.at("inputs");
  EXPECT_EQ(keys_of(in), (std::set<std::string>{"class_labels_file", "transactions_file", "J", "alpha",
                                                "sigma_lamp", "seed", "seed_used"}));
  // The operands are expected as JSON strings holding what was typed, so a J of "+7" has to come
  // back as "+7" and not as 7.
  EXPECT_EQ(in.at("J"), ops[0]);
  EXPECT_EQ(in.at("alpha"), ops[1]);
  EXPECT_EQ(in.at("sigma_lamp"), ops[2]);
  EXPECT_EQ(in.at("class_labels_file"), ops[3]);
  EXPECT_EQ(in.at("transactions_file"), ops[4]);
  EXPECT_EQ(in.at("seed"), ops[6]);
  // Unlike the seed operand this is a number, checked against the seed that the report prints.
  EXPECT_TRUE(has_line(out, format_whole("\t Seed = %lld", in.at("seed_used").get<long long>())));

  const json& data = s.at("data");
  EXPECT_EQ(keys_of(data), (std::set<std::string>{"N", "n", "positive_label"}));
  // Labels are 0 or 1, so their sum is the number of ones.
  int ones = 0;
  for (int v : labels) ones += v;
  const int n_labels = (int)labels.size();
  EXPECT_EQ(data.at("N").get<int>(), n_labels);
  // The minority class is positive; "1" when the classes are even.
  const int positive = ones > n_labels / 2 ? 0 : 1;
  // The halving is an integer division. With 9 labels, 5 ones give 5 > 4 and so label 0, while 4
  // ones give label 1; with 34 labels, 17 ones are not above 17 and label 1 stays.
  EXPECT_EQ(data.at("positive_label").get<int>(), positive);
  // The size of the positive class, whichever label that is: with 5 ones among 9 labels it is 9 -
  // 5 = 4.
  EXPECT_EQ(data.at("n").get<int>(), positive ? ones : n_labels - ones);

  const json& r = s.at("results");
  EXPECT_EQ(keys_of(r), (std::set<std::string>{"corrected_threshold", "fwer_at_threshold",
                                               "minimum_support_used", "significant_itemsets",
                                               "significant_file", "minimum_p_values"}));
  // Reals are compared through the report's own %e format, since the report shows fewer digits
  // than a double holds and the two numbers could not be compared directly.
  EXPECT_TRUE(has_line(out, format_real("\t Corrected significance threshold: %e",
                                        r.at("corrected_threshold").get<double>())));
  EXPECT_TRUE(has_line(out, format_real("\t FWER at corrected significance threshold: %e",
                                        r.at("fwer_at_threshold").get<double>())));
  EXPECT_TRUE(has_line(out, format_whole("\t Minimum support used across all permutations: %lld",
                                         r.at("minimum_support_used").get<long long>())));
  // Rebuilds the report's line of minima from the JSON array, with a comma before each value but
  // the first. This checks the order of the values as well as the values themselves.
  std::string minima;
  for (const json& v : r.at("minimum_p_values"))
    minima += (minima.empty() ? "" : ",") + format_real("%e", v.get<double>());
  // std::stoi accepts a leading plus sign, so "+7" gives 7, and the heading is expected to say 7
  // rather than the text typed.
  const int J = std::stoi(ops[0]);
  EXPECT_EQ(r.at("minimum_p_values").size(), (size_t)J);
  EXPECT_EQ(line_with(out, "MINIMUM P-VALS"), "MINIMUM P-VALS (" + std::to_string(J) + " PERMUTATIONS)");
  const std::vector<std::string> lines = lines_of(out);
  // The minima stand on the line after their heading, so the loop stops one line early to keep
  // lines[i + 1] in range. rfind with position 0 matches the heading at the start of a line.
  for (size_t i = 0; i + 1 < lines.size(); i++) {
    if (lines[i].rfind("MINIMUM P-VALS", 0) == 0) {
      EXPECT_EQ(lines[i + 1], minima);
    }
  }
  // Without a table both members are still present, as the key check above demands, but hold null
  // instead of a count and a path.
  if (table.empty()) {
    EXPECT_TRUE(r.at("significant_itemsets").is_null());
    EXPECT_TRUE(r.at("significant_file").is_null());
  } else {
    EXPECT_EQ(r.at("significant_file"), table);
    EXPECT_TRUE(has_line(out, format_whole("\t Significant itemsets: %lld (written to ",
                                           r.at("significant_itemsets").get<long long>()) +
                                  table + ")"));
  }

  const json& p = s.at("profile");
  std::set<std::string> want_keys;
  for (const ProfileLine& l : kProfileLines) {
    SCOPED_TRACE(l.key);
    want_keys.insert(l.key);
    // Stops here when the key is missing, because p.at would throw on the next step. ASSERT
    // returns from this function, not from the test that called it.
    ASSERT_TRUE(p.contains(l.key));
    const json& v = p.at(l.key);
    // The integer check is needed because get<long long> would quietly convert a value stored as a
    // real, such as 12.0, and the line would still match.
    if (l.real)
      EXPECT_TRUE(has_line(out, format_real(l.line, v.get<double>()))) << v;
    else
      EXPECT_TRUE(v.is_number_integer() && has_line(out, format_whole(l.line, v.get<long long>()))) << v;
  }
  // The loop has shown that the listed keys exist; this comparison also rejects members that
  // kProfileLines does not list.
  EXPECT_EQ(keys_of(p), want_keys);
}

// Each case runs permsig twice on the same data, with -j and without. The first run checks the
// summary against its report, the second shows what -j changes in the report itself.
TEST(PermsigSummary, EveryValueIsTheReports) {
  struct Case {
    const char* name;
    DataShape data;
    std::vector<std::string> ops;
    bool with_table;
  };
  const Case cases[] = {
      {"with -o", {7, 30, 6, 0.4, 0.4}, {"40", "0.5", "1", "labels.txt", "trans.dat", "tmp.out", "0"}, true},
      // "1" the majority: label 0 is the positive class.
      {"classes swapped, no -o", {8, 34, 7, 0.4, 0.75}, {"25", "0.2", "2", "labels.txt", "trans.dat", "tmp.out", "9"},
       false},
      // The numbers as typed, not as read.
      {"numbers as typed", {9, 20, 5, 0.5, 0.5}, {"+7", "5e-1", "-3", "labels.txt", "trans.dat", "tmp.out", "-17"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout l;
    const Data d = random_data(c.data);
    write_data(l, d);
    std::vector<std::string> options = {"-j", "sum.json"};
    if (c.with_table) options = {"-o", "sig.tsv", "-j", "sum.json"};
    std::vector<std::string> args = options;
    args.insert(args.end(), c.ops.begin(), c.ops.end());
    const RunResult r = l.run(args);
    // The summary is read next, so a failed run ends the test here and shows the error text.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    json s;
    ASSERT_NO_THROW(s = json::parse(read_file(l.work + "/sum.json")));
    // An empty table path tells the check that the run had no -o.
    expect_summary_agrees(s, r.out, c.ops, d.labels, c.with_table ? "sig.tsv" : "");

    // The report of the same run without -j, but for one line.
    std::vector<std::string> plain_args = c.with_table ? std::vector<std::string>{"-o", "sig.tsv"}
                                                       : std::vector<std::string>{};
    // The same operands and -o option as before, so that -j is the one difference between the two
    // runs.
    plain_args.insert(plain_args.end(), c.ops.begin(), c.ops.end());
    const RunResult plain = l.run(plain_args);
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Measured times differ from run to run, so both reports pass through without_times before
    // they are compared.
    std::string expected = without_times(plain.out);
    // The marker begins with two newlines: the first ends the last line of the results, the second
    // makes the blank line. Adding 1 inserts between them, so the new line closes the results and
    // the blank line still precedes CODE PROFILING.
    expected.insert(expected.find("\n\nCODE PROFILING\n") + 1, "\t Summary of the run written to sum.json\n");
    EXPECT_EQ(without_times(r.out), expected);
  }
}

TEST(PermsigSummary, PathsInTheFileAreEscapedAndNamesNotUtf8Refused) {
  Layout l;
  // The quotes, the backslash and the tab must all be escaped inside a JSON string. Parsing undoes
  // the escapes, so the name read back must equal this one.
  const std::string labels = "lab \"els\"\\\t.txt";
  l.write(labels, kLabels9);
  l.write("trans.dat", kTrans9);
  RunResult r = l.run({"-j", "sum.json", "5", "0.5", "1", labels, "trans.dat", "tmp.out", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  json s;
  ASSERT_NO_THROW(s = json::parse(read_file(l.work + "/sum.json")));
  EXPECT_EQ(s.at("inputs").at("class_labels_file"), labels);

  // A name JSON cannot hold as given is refused before the run.
  fs::remove(l.work + "/sum.json");
  // The byte 0xE9 opens a three-byte sequence in UTF-8, but a full stop follows where a
  // continuation byte is required, so the name is invalid.
  const std::string latin1 = "caf\xe9.txt";
  l.write(latin1, kLabels9);
  r = l.run({"-j", "sum.json", "5", "0.5", "1", latin1, "trans.dat", "tmp.out", "0"});
  expect_refused(r, l, "Error in function main: the summary file sum.json cannot name the class labels file " +
                           latin1 + ": the name is not valid UTF-8\n");
  // The summary of the first run was removed above, so a file found here could only come from the
  // refused run.
  EXPECT_FALSE(fs::exists(l.work + "/sum.json"));
  // Without -j the name is no concern.
  EXPECT_EQ(l.run({"5", "0.5", "1", latin1, "trans.dat", "tmp.out", "0"}).status, 0);
}

TEST(PermsigSummary, RefusedPathsAndFailedRunsLeaveNoFile) {
  const std::vector<std::string> ops = {"5", "0.5", "1", "labels.txt", "trans.dat", "tmp.out", "0"};
  struct Case {
    std::vector<std::string> options;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"-j", "no/such/sum.json"}, "Error in function main when opening file no/such/sum.json\n"},
      {{"-j", "labels.txt"}, "Error in function main: the summary file labels.txt is an input file\n"},
      {{"-o", "out", "-j", "out"}, "Error in function main: the summary file out is another output file\n"},
      {{"-p", "out", "-j", "out"}, "Error in function main: the summary file out is another output file\n"},
      {{"-j", "tmp.out"}, "Error in function main: the summary file tmp.out is another output file\n"},
  };
  // The operands stay the same and just the options vary. "labels.txt" clashes with the fourth
  // operand and "tmp.out" with the sixth, while "out" clashes with the path given to -o or -p.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    Layout l;
    l.write_nine();
    std::vector<std::string> args = c.options;
    args.insert(args.end(), ops.begin(), ops.end());
    expect_refused(l.run(args), l, c.err);
    // Opening the summary for writing before the check would empty the labels file in the case
    // that names it, so its content is compared too.
    EXPECT_EQ(read_file(l.work + "/labels.txt"), kLabels9);
    EXPECT_FALSE(fs::exists(l.work + "/out"));
  }
  // A miner that fails, in the first load or later in the search: the file
  // created at the start is removed.
  for (const char* sigma : {"1", "10"}) {
    SCOPED_TRACE(sigma);
    Layout l;
    l.write_nine();
    l.script_miner("exit 3");
    const RunResult r = l.run({"-j", "sum.json", "5", "0.5", sigma, "labels.txt", "trans.dat", "tmp.out", "0"});
    // The status is permsig's own 1, not the 3 with which the scripted miner exits.
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(l.work + "/sum.json"));
  }
}

}  // namespace
