// Command-line tests of setaudit: a table of small runs (options, every
// malformed input, the classification rules, odd input), the shipped
// fixtures in all four combinations of input formats for both report
// layouts, and checks that the JSON report says what the plain one says.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "json_parser.h"
#include "run_program.h"
#include "test_text.h"
#include "xml_check.h"

namespace {

using testsupport::run_program;

// The paths come from macros that the build must define as string literals. These constants need
// dynamic initialisation, which runs from top to bottom within one source file, so kUsage, kGt,
// kAp and the helper functions' inputs must stay above the case table that copies them.
const std::string kExe = SETAUDIT_PATH;
const std::string kFixtures = FIXTURES_DIR;
const std::string kDemo = DEMO_DIR;

// Help goes to standard error with status 0, so this text also serves as a marker: the table test
// takes a run with status 0 and exactly this expected error text as help and then demands an empty
// standard output. Changing the usage message in the program means changing it here, tabs
// included.
const std::string kUsage =
    "setaudit: compare two collections of frequent itemsets\n"
    "USAGE: setaudit [-hjv] [-p FILE.svg] groundtruth approx\n"
    "\t-h : print this message and exit\n"
    "\t-j : approx input is in JSON format\n"
    "\t-J : groundtruth input is in JSON format\n"
    "\t-o : output in JSON format\n"
    "\t-p FILE.svg : also draw the errors of the true positives in FILE.svg\n"
    "\t-v : print log messages to stderr during the execution\n";
// Expected whenever the ground truth's block of itemsets ends before one below lb has been met.
// The default ground truth avoids it with its last line, "3 (0)": 0/4 = 0 is below lb 0.25, which
// proves that nothing acceptable can follow in a sorted file.
const std::string kWarning =
    "Warning: reached the end of the itemsets in the ground truth possibly "
    "*before* having finished to read all the possible acceptable false "
    "positives.\n";
// Checks on the approximation are expected in the order theta, epsilon, size line, itemsets, each
// with its own message, and all of them before any complaint about the ground truth's contents.
// With both files empty, for example, only this message appears.
const std::string kNoTheta =
    "Error: malformed input: can't find theta (i.e., minimum_frequency) in the "
    "approximation file.\n";
// Covers more than a literal 0: the table expects the same message for 1e999, which overflows a
// double, and for 0.000...1 with 400 zeros after the point, which is too small for one.
const std::string kThetaPos = "Error: malformed input: theta must be positive.\n";
const std::string kNoEps =
    "Error: malformed input: can't find epsilon in the approximation file.\n";
// As for theta, both a zero such as 0.00 and a value beyond the range of a double, 1e999, lead
// here.
const std::string kEpsPos = "Error: malformed input: epsilon must be positive.\n";
// Two situations share this message: no size line is found after the epsilon line, or a size line
// is found but nothing after it is loaded, because the block ends at once or its first itemset
// lies below lb.
const std::string kNoApproxItemset =
    "Error: malformed input: can't find any itemset in the approximation file.\n";
// Expected for "(0)" and also for a size that does not fit 64 bits, such as 18446744073709551616 =
// 2^64. Supports on the itemset lines behave differently: there a value that is too large
// saturates at 2^64 - 1 and the run goes on.
const std::string kSamplePos =
    "Error: malformed input: the size of the sample must be positive.\n";
// Given for an empty file, for JSON text read without -J, and for lines ending in a carriage
// return, which do not count as itemset lines. The approximation has been read completely by then,
// so its log messages and warnings come first in the expected text.
const std::string kNoGtItemset =
    "Error: malformed input: can't find any itemset in the groundtruth file.\n";

// The warning about line `line` of the file `path` ("gt" or "ap"), whose
// support rises above `before`, the support of the itemset line before it.
std::string rise_warning(const std::string& path, int line, const std::string& support,
                         const std::string& before) {
  return "Warning: line " + std::to_string(line) + " of the " +
         (path == "gt" ? "groundtruth" : "approximation") + " file " + path +
         " has a larger support (" + support + ") than the itemset line before it (" +
         before + "): the file is not in normal form; run setrank on it first.\n";
}
// The same when the support rises above the size line's, `size` on line
// `size_line`.
std::string size_warning(const std::string& path, int line, const std::string& support,
                         int size_line, const std::string& size) {
  return "Warning: line " + std::to_string(line) + " of the " +
         (path == "gt" ? "groundtruth" : "approximation") + " file " + path +
         " has a larger support (" + support + ") than the size line on line " +
         std::to_string(size_line) + " (" + size + "), which must hold " +
         (path == "gt" ? "the number of transactions" : "the size of the sample") +
         ": the file is not in normal form; run setrank on it first.\n";
}

// theta 0.5, eps 0.25, so lb 0.25; a sample of 4 transactions.
const std::string kAp = "minimum_frequency: 0.5\neps: 0.25\n(4)\n1 (4)\n2 (2)\n";
// 1 is frequent, 2 acceptable (at lb exactly), 3 below lb.
const std::string kGt = "(4)\n1 (4)\n2 (1)\n3 (0)\n";

// One row of the table. A row names only what differs from the default run, by designated
// initializers, which must follow the order of declaration here; moving a member breaks rows that
// use it. Left-out members still count: an empty err demands a silent run, and empty fns and nafps
// demand a report without those lists. Only fields is selective, as report keys that it does not
// name go unchecked in the plain report.
struct Case {
  const char* name;
  std::vector<std::string> args = {"gt", "ap"};
  std::string gt = kGt;
  std::string ap = kAp;
  // Together with err this decides whether a report is expected: status 0 with any error text but
  // kUsage means that one is.
  int status = 0;
  std::string err;            // standard error, exactly
  // The suffix form also checks that the usage text was not printed.
  bool err_is_suffix = false;  // ... or only its end (getopt's own text)
  // Values are compared as text, not as numbers, so they must be written as the stream prints
  // them: "0.5" rather than "0.50", and "4.61169e+18" for a large one.
  std::string fields;         // "key=value ..." expected in the plain report;
                              // the value NaN is the stream's text of 0/0
  std::string fns;            // the false-negative entries, one per line
  // Both lists use the report's form, the items joined by underscores and the frequency in
  // brackets, as in "1_2(1)". They are ordered by the text of the key, not by the file: "1 2"
  // comes before "07" in one ground truth, yet "07(1)" is expected first. Entries hold no blanks,
  // which the counting in the test relies on.
  std::string nafps;          // the non-acceptable false-positive entries
};

// Found by gtest through argument-dependent lookup, so it has to stay in the namespace of Case.
// With it a failure shows the row's name in place of a dump of the object's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The report split into its parts.
struct PlainReport {
  // Values are looked up by key here, while the order of the lines, which a map loses, is kept in
  // keys for the comparison with the JSON report.
  std::map<std::string, std::string> head;
  std::vector<std::string> keys;  // head keys in order
  std::string fns, nafps;
};

// Reads the title, then a block of "key: value" lines, then up to two headed lists. It uses EXPECT
// and not ASSERT because gtest's fatal assertions need a function that returns void; a malformed
// report is therefore recorded as a failure, and parsing goes on.
PlainReport parse_plain(const std::string& out) {
  PlainReport r;
  std::istringstream in(out);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "## Compare FIs");
  std::getline(in, line);
  EXPECT_EQ(line, "");
  // Null while the head is being read. The first heading points it at a list, and from then on
  // every non-blank line that is not a heading is taken as an entry, so the head must come before
  // both lists in the report.
  std::string* list = nullptr;
  while (std::getline(in, line)) {
    if (line == "### False Negatives") {
      list = &r.fns;
    } else if (line == "### Non-acceptable False Positives") {
      list = &r.nafps;
    } else if (line.empty()) {
      // Blank lines are accepted anywhere after the title and never reach the lists, so the
      // expected lists need not contain them.
      continue;
    } else if (list != nullptr) {
      *list += line + "\n";
    } else {
      // Splitting at the first ": " keeps a value whole even if it contains the same two
      // characters. "tp: 1" gives the key "tp" and the value "1", the text after the two separator
      // characters.
      const size_t colon = line.find(": ");
      EXPECT_NE(colon, std::string::npos) << line;
      r.keys.push_back(line.substr(0, colon));
      r.head[line.substr(0, colon)] = line.substr(colon + 2);
    }
  }
  return r;
}

// Keeps the directory beside the result so that a test can run the program again on the very same
// files, as the table test does for the JSON report.
struct CaseRun {
  testsupport::RunResult r;
  std::string dir;
};

// Runs setaudit in a fresh directory that holds `gt`, `ap` and an empty
// directory "dir".
CaseRun run_case(const std::vector<std::string>& args, const std::string& gt,
             const std::string& ap) {
  // A new directory per call keeps rows independent of each other: no row can see a picture or an
  // input left behind by another.
  CaseRun run;
  run.dir = testsupport::make_temp_dir();
  testsupport::write_file(run.dir + "/gt", gt);
  testsupport::write_file(run.dir + "/ap", ap);
  // Rows need a real directory for three purposes: as an operand that cannot be read as a file, as
  // a picture target that cannot be written, and as the parent of the absent folder in
  // "dir/no/x.svg".
  mkdir((run.dir + "/dir").c_str(), 0755);
  // The rows pass bare names such as "gt", and the expected reports and warnings repeat these
  // names as given, so the run takes place in the new directory and no absolute path is put in the
  // arguments.
  run.r = run_program(kExe, args, "", run.dir, "setaudit");
  return run;
}

// Accepts either sign, since the sign of a NaN from 0/0 depends on the processor. Here it is only
// needed to know that the JSON side must hold null.
bool is_nan_text(const std::string& s) { return s == "nan" || s == "-nan"; }

// What the output stream writes for 0/0 computed at run time (on x86-64 a
// NaN with the sign bit set, written "-nan").
std::string stream_nan() {
  // Volatile keeps the compiler from working out 0/0 itself; a NaN folded at compile time may
  // carry the other sign and print as "nan" where the program, dividing at run time, prints
  // "-nan".
  volatile double zero = 0;
  std::ostringstream os;
  os << zero / zero;
  return os.str();
}

// The JSON report must be valid JSON and carry the same values as the plain
// report: the same keys in the same order, NaN written as null.
void expect_json_matches_plain(const std::string& json, const PlainReport& plain) {
  // Walks the JSON members in their order, compares each value with the head of the plain report,
  // then rebuilds the two lists as plain text. An ASSERT that fails leaves only this function, not
  // the calling test, so callers should not rely on its success afterwards.
  jsontest::Value v;
  std::string err;
  ASSERT_TRUE(jsontest::parse(json, v, err)) << err << "\n" << json;
  ASSERT_EQ(v.kind, jsontest::Value::kObject);
  std::vector<std::string> keys;
  for (const auto& [k, member] : v.members) {
    // The lists have no key in the plain report's head, so they are left out of the key comparison
    // and checked at the end.
    if (k == "fns" || k == "nafps") continue;
    // Recorded before the date is skipped, so that the date's presence and position are checked
    // even though its value is not.
    keys.push_back(k);
    if (k == "date") continue;  // may differ by a second
    // A JSON key that the plain report lacks makes at() throw, which gtest reports as a failure of
    // the running test.
    const std::string& want = plain.head.at(k);
    if (is_nan_text(want))
      EXPECT_EQ(member.kind, jsontest::Value::kNull) << k;
    else
      EXPECT_EQ(member.text, want) << k;
  }
  // Vector equality covers both order and completeness: a key missing from the JSON report shows
  // up here, since the loop above visits only keys that the JSON report has.
  EXPECT_EQ(keys, plain.keys);
  for (const auto& [name, text] : {std::pair{"fns", &plain.fns},
                                   std::pair{"nafps", &plain.nafps}}) {
    const jsontest::Value* list = v.get(name);
    // The list must be absent, not an empty object, when the plain report has no such section, and
    // present when it has one.
    EXPECT_EQ(list != nullptr, !text->empty()) << name;
    // The member "2": 0.25 becomes "2(0.25)" and a newline, the form parse_plain collected. One
    // string comparison then checks the keys, the frequencies, their number and their order.
    std::string entries;
    if (list != nullptr)
      for (const auto& [k, member] : list->members)
        entries += k + "(" + member.text + ")\n";
    EXPECT_EQ(entries, *text) << name;
  }
}

// Holds only for runs with theta 0.5, epsilon 0.25 and a plaintext approximation, as the values
// and the wording are fixed. The count is of distinct itemsets loaded, without the size line: "8
// (3)", "8 (4)", "1 (4)" give 2. A warning about the approximation follows this text and precedes
// the "Comparing" line.
std::string verbose_prefix(const std::string& found) {
  return "Looking for theta...done: 0.5\nLooking for epsilon...done: 0.25\n"
         "Looking for itemsets in plaintext approximation input...\nFound " +
         found + " itemsets in approximation.\n";
}

// 3 << 20 is 3145728 characters. The parentheses matter: in braces the two values would be taken
// as a list of characters and give a string of length 2.
const std::string kLong(3 << 20, 'x');  // a line of several megabytes

// Each item is followed by a blank, the last one too, so that a support can be appended directly:
// many_items(3) + "(4)" is "0 1 2 (4)". For 400000 items the result is 2688890 characters long,
// all on one itemset line.
std::string many_items(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::to_string(i) + " ";
  return s;
}
// Designated initializers leave the other members at their defaults; g++ 12
// warns about that all the same.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const Case kCases[] = {
    // Command line.
    {.name = "no operands", .args = {}, .status = 1,
     .err = "Error: wrong number of arguments\n"},
    {.name = "one operand", .args = {"gt"}, .status = 1,
     .err = "Error: wrong number of arguments\n"},
    {.name = "three operands", .args = {"gt", "ap", "gt"}, .status = 1,
     .err = "Error: wrong number of arguments\n"},
    {.name = "help alone", .args = {"-h"}, .err = kUsage},
    {.name = "help after options, missing files", .args = {"-jv", "-h", "nope"},
     .err = kUsage},
    {.name = "options after help are not read", .args = {"-h", "-x"}, .err = kUsage},
    {.name = "combined options with help", .args = {"-jJohv"}, .err = kUsage},
    {.name = "unknown option before help", .args = {"-x", "-h", "gt", "ap"},
     .status = 1, .err = "'x'\nError: wrong option.\n", .err_is_suffix = true},
    {.name = "picture without its file", .args = {"gt", "ap", "-p"}, .status = 1,
     .err = "'p'\nError: wrong option.\n", .err_is_suffix = true},
    {.name = "picture into a missing folder", .args = {"-p", "dir/no/x.svg", "gt", "ap"},
     .status = 1, .err = "Error: can't write the picture file.\n"},
    {.name = "picture onto a folder", .args = {"gt", "-p", "dir", "ap"}, .status = 1,
     .err = "Error: can't write the picture file.\n"},
    {.name = "picture onto a full device", .args = {"-p", "/dev/full", "gt", "ap"},
     .status = 1, .err = "Error: can't write the picture file.\n"},
    {.name = "picture onto the ground truth", .args = {"-p", "./gt", "gt", "ap"},
     .status = 1, .err = "Error: the picture file must not be an input file.\n"},
    {.name = "picture onto the approximation", .args = {"-p", "ap", "gt", "ap"},
     .status = 1, .err = "Error: the picture file must not be an input file.\n"},
    {.name = "picture of a run that fails", .args = {"-p", "x.svg", "gt", "nope"},
     .status = 1, .err = "Error: can't open the approximation file.\n"},
    {.name = "both files missing", .args = {"nope1", "nope2"}, .status = 1,
     .err = "Error: can't open the groundtruth file.\n"},
    {.name = "approximation missing", .args = {"gt", "nope"}, .status = 1,
     .err = "Error: can't open the approximation file.\n"},
    {.name = "directory as ground truth", .args = {"dir", "ap"}, .status = 1,
     .err = "Error: can't open the groundtruth file.\n"},
    {.name = "directory as approximation", .args = {"gt", "dir"}, .status = 1,
     .err = "Error: can't open the approximation file.\n"},
    {.name = "options after the operands", .args = {"gt", "ap", "-v"},
     .err = verbose_prefix("2") +
            "Comparing with itemsets in plaintext groundtruth input...\n",
     .fields = "theta=0.5 epsilon=0.25 lb=0.25 orig=1 tp=1 fn=0 possfp=2 fp=1 "
               "nafp=0 fpfrac=0.5 wrongeps=1 err_avg=0.125 err_min=0 "
               "err_max=0.25 err_3q=0.25"},
    {.name = "JSON flags read the inputs as JSON", .args = {"-jJ", "gt", "ap"},
     .gt = "{\n \"*\": 4,\n \"1\": 4\n}\n",
     .ap = "{\n minimum_frequency: 0.5,\n eps: 0.25,\n \"*\": 4,\n \"1\": 3,\n}\n",
     .err = kWarning, .fields = "orig=1 tp=1 err_avg=0.25"},

    // Reading the approximation.
    {.name = "empty approximation", .ap = "", .status = 1, .err = kNoTheta},
    {.name = "empty approximation, verbose", .args = {"-v", "gt", "ap"}, .ap = "",
     .status = 1, .err = "Looking for theta..." + kNoTheta},
    {.name = "theta line ending in a carriage return",
     .ap = "minimum_frequency: 0.5\r\neps: 0.25\n(4)\n1 (4)\n", .status = 1,
     .err = kNoTheta},
    {.name = "theta 0", .ap = "minimum_frequency: 0\neps: 0.25\n(4)\n1 (4)\n",
     .status = 1, .err = kThetaPos},
    {.name = "theta 0.0 with comma",
     .ap = "minimum_frequency: 0.0,\neps: 0.25\n(4)\n1 (4)\n", .status = 1,
     .err = kThetaPos},
    {.name = "theta out of range", .ap = "minimum_frequency: 1e999\neps: 1\n(4)\n",
     .status = 1, .err = kThetaPos},
    {.name = "theta with comma and indentation, eps without fraction",
     .ap = "\t minimum_frequency: 0.05,\n  eps: 1\n(4)\n1 (4)\n",
     .err = kWarning, .fields = "theta=0.05 epsilon=1 lb=0 orig=2 possfp=1",
     .fns = "2(0.25)\n"},
    {.name = "values read as strtod reads them: 1e5 and 0x5",
     .ap = "minimum_frequency: 0x5\neps: 1e5\n(4)\n1 (4)\n2 (2)\n",
     .err = kWarning, .fields = "theta=5 epsilon=100000 lb=0 orig=0 possfp=3 fp=2"},
    {.name = "the fraction may follow any character: 1x5 reads as 1",
     .ap = "minimum_frequency: 1x5\neps: 0.5\n(4)\n1 (4)\n2 (2)\n",
     .fields = "theta=1 epsilon=0.5 lb=0.5 orig=1 tp=1 possfp=1 fp=0 nafp=1",
     .nafps = "2(0.5)\n"},
    {.name = "hexadecimal theta beyond the range of a double",
     .ap = "minimum_frequency: 0x" + std::string(300, '9') + "\neps: 1\n(4)\n",
     .status = 1, .err = kThetaPos},
    {.name = "theta too small for a double",
     .ap = "minimum_frequency: 0." + std::string(400, '0') + "1\neps: 1\n(4)\n",
     .status = 1, .err = kThetaPos},
    {.name = "epsilon beyond the range of a double",
     .ap = "minimum_frequency: 0.5\neps: 1e999\n(4)\n1 (4)\n", .status = 1,
     .err = kEpsPos},
    {.name = "approximation ending inside its last itemset line",
     .ap = "minimum_frequency: 0.5\neps: 0.25\n(4)\n1 (4)\n2 (2)",
     .fields = "tp=1 fp=1 nafp=0"},
    {.name = "epsilon before theta is not seen",
     .ap = "eps: 0.25\nminimum_frequency: 0.5\n(4)\n1 (4)\n", .status = 1,
     .err = kNoEps},
    {.name = "epsilon 0", .ap = "minimum_frequency: 0.5\neps: 0.00\n(4)\n1 (4)\n",
     .status = 1, .err = kEpsPos},
    {.name = "verbose epsilon missing", .args = {"-v", "gt", "ap"},
     .ap = "minimum_frequency: 0.5\n", .status = 1,
     .err = "Looking for theta...done: 0.5\nLooking for epsilon..." + kNoEps},
    {.name = "no itemset line after epsilon",
     .ap = "minimum_frequency: 0.5\neps: 0.25\n\"*\": 4\n", .status = 1,
     .err = kNoApproxItemset},
    {.name = "itemset line before the parameters is not the size line",
     .ap = "(4)\nminimum_frequency: 0.5\neps: 0.25\n", .status = 1,
     .err = kNoApproxItemset},
    {.name = "size of the sample 0",
     .ap = "minimum_frequency: 0.5\neps: 0.25\n(0)\n1 (4)\n", .status = 1,
     .err = kSamplePos},
    {.name = "size of the sample beyond 64 bits",
     .ap = "minimum_frequency: 0.5\neps: 0.25\n(18446744073709551616)\n1 (4)\n",
     .status = 1, .err = kSamplePos},
    {.name = "size line followed by the end of the block",
     .ap = "minimum_frequency: 0.5\neps: 0.25\n(4)\n# end\n1 (4)\n", .status = 1,
     .err = kNoApproxItemset},
    {.name = "only itemsets below lb",
     .ap = "minimum_frequency: 0.5\neps: 0.25\n(4)\n1 (0)\n", .status = 1,
     .err = kNoApproxItemset},
    {.name = "frequency equal to lb is loaded",
     .ap = "minimum_frequency: 0.5\neps: 0.25\n(4)\n1 (4)\n7 (1)\n",
     .fields = "nafp=1", .nafps = "7(0.25)\n"},
    {.name = "unsorted block stops at the first itemset below lb",
     .args = {"-v", "gt", "ap"},
     .ap = "minimum_frequency: 0.5\neps: 0.25\n(4)\n8 (3)\n9 (0)\n7 (4)\n",
     .err = verbose_prefix("1") +
            "Comparing with itemsets in plaintext groundtruth input...\n",
     .fields = "tp=0 fn=1 nafp=1", .fns = "1(1)\n", .nafps = "8(0.75)\n"},
    {.name = "duplicate itemset keeps its first frequency",
     .args = {"-v", "gt", "ap"},
     .ap = "minimum_frequency: 0.5\neps: 0.25\n(4)\n8 (3)\n8 (4)\n1 (4)\n",
     .err = verbose_prefix("2") + rise_warning("ap", 5, "4", "3") +
            "Comparing with itemsets in plaintext groundtruth input...\n",
     .fields = "nafp=1", .nafps = "8(0.75)\n"},
    {.name = "theta below epsilon loads everything",
     .ap = "minimum_frequency: 0.1\neps: 0.25\n(4)\n1 (4)\n8 (0)\n",
     .err = kWarning, .fields = "lb=0 orig=2 tp=1 possfp=1 fp=0 nafp=1",
     .fns = "2(0.25)\n", .nafps = "8(0)\n"},
    {.name = "plain empty itemset after the size line is the key *",
     .args = {"-J", "gt", "ap"}, .gt = "{\n\"*\": 4,\n\"*\": 4\n}\n",
     .ap = "minimum_frequency: 0.5\neps: 0.25\n(4)\n(4)\n", .err = kWarning,
     .fields = "orig=1 tp=1 fn=0 nafp=0"},
    {.name = "approximation block ends at a metadata line",
     .ap = "minimum_frequency: 0.5\neps: 0.25\n(4)\n1 (4)\n# x\n8 (4)\n",
     .fields = "tp=1 nafp=0"},

    // Matching the ground truth.
    {.name = "empty ground truth, after the approximation is read",
     .args = {"-v", "gt", "ap"}, .gt = "", .status = 1,
     .err = verbose_prefix("2") +
            "Comparing with itemsets in plaintext groundtruth input...\n" +
            kNoGtItemset},
    {.name = "bad approximation reported before an empty ground truth", .gt = "",
     .ap = "", .status = 1, .err = kNoTheta},
    {.name = "ground truth without plain itemset lines",
     .gt = "{\n\"*\": 4,\n\"1\": 4\n}\n", .status = 1, .err = kNoGtItemset},
    {.name = "ground truth with CRLF line ends", .gt = "(4)\r\n1 (4)\r\n",
     .status = 1, .err = kNoGtItemset},
    {.name = "ground truth size 0", .gt = "(0)\n1 (4)\n", .status = 1,
     .err = "Error: malformed input: the size of the groundtruth must be "
            "positive.\n"},
    {.name = "frequency equal to theta is frequent, equal to lb acceptable",
     .fields = "orig=1 tp=1 fn=0 possfp=2 fp=1 nafp=0 fpfrac=0.5"},
    {.name = "error of exactly half epsilon is not wrong",
     .gt = "(8)\n1 (4)\n2 (4)\n3 (3)\n4 (2)\n5 (1)\n",
     .ap = "minimum_frequency: 0.5\neps: 0.25\n(8)\n1 (5)\n2 (7)\n3 (2)\n4 (4)\n",
     .err = rise_warning("ap", 5, "7", "5"),
     .fields = "orig=2 tp=2 possfp=3 fp=2 wrongeps=2 err_min=0.125 err_max=0.375 "
               "err_avg=0.21875"},
    {.name = "frequent itemset below lb in the approximation is a false negative",
     .gt = "(4)\n1 (4)\n2 (2)\n3 (0)\n",
     .ap = "minimum_frequency: 0.5\neps: 0.25\n(4)\n1 (4)\n2 (0)\n",
     .fields = "orig=2 tp=1 fn=1", .fns = "2(0.5)\n"},
    {.name = "block ends right after the frequent phase", .gt = "(4)\n1 (4)\n",
     .err = kWarning, .fields = "possfp=0 fp=0 fpfrac=NaN nafp=1",
     .nafps = "2(0.5)\n"},
    {.name = "first itemset after the frequent phase below lb",
     .gt = "(4)\n1 (4)\n3 (0)\n2 (1)\n", .fields = "possfp=1 fp=0 fpfrac=0 nafp=1",
     .nafps = "2(0.5)\n"},
    {.name = "tolerance phase ends at the end of the file", .gt = "(4)\n1 (4)\n2 (1)",
     .err = kWarning, .fields = "possfp=1 fp=1 nafp=0"},
    {.name = "the same frequent itemset twice", .gt = "(4)\n1 (4)\n1 (4)\n3 (0)\n",
     .fields = "orig=2 tp=1 fn=1 nafp=1", .fns = "1(1)\n", .nafps = "2(0.5)\n"},
    {.name = "no match at all: statistics are NaN",
     .gt = "(4)\n5 (4)\n6 (4)\n3 (0)\n",
     .fields = "orig=2 tp=0 fn=2 nafp=2 fpfrac=0 err_avg=NaN err_stdev=NaN "
               "err_min=NaN err_max=NaN err_med=NaN err_1q=NaN err_3q=NaN",
     .fns = "5(1)\n6(1)\n", .nafps = "1(1)\n2(0.5)\n"},
    {.name = "supports beyond 64 bits saturate",
     .gt = "(99999999999999999999)\n1 (99999999999999999999)\n2 (1)\n",
     .ap = "minimum_frequency: 0.5\neps: 0.25\n(4)\n1 (400000000000000000000)\n",
     .err = size_warning("ap", 4, "18446744073709551615", 3, "4"),
     .fields = "orig=1 tp=1 possfp=1 err_max=4.61169e+18"},
    {.name = "binary data before and inside the block",
     .gt = std::string("\x00\xff\x7f(\n(4)\n1 (4)\n\x01\x02\n2 (2)\n", 21),
     .err = kWarning, .fields = "orig=1 tp=1 possfp=0 nafp=1", .nafps = "2(0.5)\n"},
    {.name = "a line of several megabytes ends the block",
     .gt = "(4)\n1 (4)\n" + kLong + "\n2 (2)\n", .err = kWarning,
     .fields = "tp=1 possfp=0", .nafps = "2(0.5)\n"},
    {.name = "an itemset of several megabytes",
     .gt = "(4)\n" + many_items(400000) + "(4)\n3 (0)\n",
     .ap = "minimum_frequency: 0.5\neps: 0.25\n(4)\n" + many_items(400000) + "(3)\n",
     .fields = "orig=1 tp=1 err_max=0.25 nafp=0"},
    {.name = "keys are exact text: order and leading zeros matter",
     .gt = "(4)\n1 2 (4)\n07 (4)\n3 (0)\n",
     .ap = "minimum_frequency: 0.5\neps: 0.25\n(4)\n2 1 (4)\n7 (4)\n",
     .fields = "tp=0 fn=2 nafp=2", .fns = "07(1)\n1_2(1)\n", .nafps = "2_1(1)\n7(1)\n"},

    // Collections not in normal form: a warning for the first support read
    // that rises above the one before it, once per file (the approximation
    // is read first); the report and the status are what the rules give.
    {.name = "approximation: a support above the one before it",
     .ap = "minimum_frequency: 0.5\neps: 0.25\n(4)\n2 (2)\n1 (4)\n",
     .err = rise_warning("ap", 5, "4", "2"), .fields = "tp=1 fp=1 possfp=2 err_max=0.25"},
    {.name = "approximation: the size line is not the largest, lines counted from the top",
     .ap = "# x\nminimum_frequency: 0.5\n# y\neps: 0.25\n# size\n(2)\n1 (4)\n2 (1)\n",
     .err = size_warning("ap", 7, "4", 6, "2"), .fields = "tp=1 fp=1 err_max=1"},
    {.name = "only the first rise of a file is named",
     .ap = "minimum_frequency: 0.5\neps: 0.25\n(4)\n2 (2)\n1 (3)\n3 (2)\n4 (4)\n",
     .err = rise_warning("ap", 5, "3", "2"), .fields = "tp=1 fp=1 err_max=0.25",
     .nafps = "3(0.5)\n4(1)\n"},
    {.name = "ground truth: a support above the one before it",
     .gt = "(4)\n2 (1)\n1 (4)\n3 (0)\n", .err = rise_warning("gt", 3, "4", "1"),
     .fields = "orig=0 tp=0 possfp=3 fp=2"},
    {.name = "ground truth: the size line is not the largest",
     .gt = "# run\n(2)\n1 (4)\n2 (1)\n3 (0)\n", .err = size_warning("gt", 3, "4", 2, "2"),
     .fields = "orig=2 tp=2 possfp=1 fp=0 err_max=1"},
    {.name = "both files in JSON: the approximation's warning, the ground truth's, the end",
     .args = {"-jJ", "gt", "ap"}, .gt = "{\n\"*\": 4,\n\"2\": 1,\n\"1\": 4\n}\n",
     .ap = "{\n minimum_frequency: 0.5,\n eps: 0.25,\n \"*\": 4,\n \"2\": 2,\n \"1\": 4\n}\n",
     .err = rise_warning("ap", 6, "4", "2") + rise_warning("gt", 4, "4", "1") + kWarning,
     .fields = "orig=0 possfp=2 fp=2"},
    // lb above 1: a line whose support exceeds the size line's can still be
    // below lb, end the scan with nothing loaded, and be the one out of
    // normal form; the warning comes before the error it leads to.
    {.name = "approximation: nothing loaded, the line that ends the scan above the size line",
     .ap = "minimum_frequency: 3\neps: 1\n(4)\n1 (6)\n2 (4)\n", .status = 1,
     .err = size_warning("ap", 4, "6", 3, "4") + kNoApproxItemset},
    {.name = "approximation: nothing loaded, the line that ends the scan in normal form",
     .ap = "minimum_frequency: 3\neps: 1\n(4)\n1 (4)\n", .status = 1, .err = kNoApproxItemset},
    {.name = "warning about the approximation, then an error in the ground truth",
     .gt = "", .ap = "minimum_frequency: 0.5\neps: 0.25\n(4)\n2 (2)\n1 (4)\n", .status = 1,
     .err = rise_warning("ap", 5, "4", "2") + kNoGtItemset},
    // No warning: equal supports, the empty itemset first among them, a rise
    // after the line that ends the block.
    {.name = "equal supports and the empty itemset among them are in normal form",
     .gt = "(4)\n(4)\n1 (4)\n2 (1)\n1 2 (1)\n3 (0)\n",
     .ap = "minimum_frequency: 0.5\neps: 0.25\n(4)\n(4)\n1 (4)\n2 (2)\n1 2 (2)\n",
     .fields = "orig=2 tp=2 possfp=3 fp=2"},
    {.name = "a rise after the end of the block is not read",
     .gt = "(4)\n1 (4)\n2 (1)\n# end\n3 (4)\n", .err = kWarning,
     .fields = "tp=1 possfp=1 fp=1"},
};
#pragma GCC diagnostic pop

// The default row shows the rules at work. Itemset 1 has frequency 4/4 = 1, at least theta, and is
// in the approximation: a true positive with error 0. Itemset 2 has 1/4 = 0.25, equal to lb, and
// is present with 0.5: an acceptable false positive with error 0.25. Itemset 3 ends the scan but
// still counts in possfp, so possfp is 2 and fpfrac 1/2. The error statistics cover both matches:
// err_avg is 0.125, and wrongeps is 1 because only 0.25 exceeds 0.25/2.
class Cli : public ::testing::TestWithParam<Case> {};

// Splits at any white space, so it serves for "tp=1 fn=0" as well as for lists with one entry per
// line, where only the number of pieces is used. An empty string gives an empty vector, hence a
// count of 0.
std::vector<std::string> split_fields(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  std::string f;
  while (in >> f) out.push_back(f);
  return out;
}

// Runs one row up to twice: first as written, checking status, standard error and the plain
// report, then, if a report was due, with the JSON layout in the same directory. Rows that expect
// an error or the help text stop after the first run.
TEST_P(Cli, Case) {
  const Case& c = GetParam();
  const CaseRun run = run_case(c.args, c.gt, c.ap);
  const auto& r = run.r;
  // After death by a signal there is no exit status worth comparing, so the row ends here and
  // shows what was written to standard error.
  ASSERT_FALSE(r.signaled) << r.err;
  EXPECT_EQ(r.status, c.status) << r.err;
  // The wording before the quoted option letter belongs to the C library and differs between
  // systems, so only the end is fixed. The length is tested first because the unsigned subtraction
  // would wrap around for a shorter text and compare() would throw.
  if (c.err_is_suffix) {
    EXPECT_TRUE(r.err.size() >= c.err.size() &&
                r.err.compare(r.err.size() - c.err.size(), c.err.size(), c.err) == 0)
        << r.err;
    EXPECT_EQ(r.err.find("USAGE"), std::string::npos);
  } else {
    EXPECT_EQ(r.err, c.err);
  }
  const bool report = c.status == 0 && c.err != kUsage;
  if (!report) {
    // Failed runs must leave standard output empty, so that a script never picks up part of a
    // report; help, which goes to standard error, obeys the same check.
    EXPECT_EQ(r.out, "");
    return;
  }
  const PlainReport plain = parse_plain(r.out);
  // Operands are echoed as given, which is why every row that yields a report must name its files
  // "gt" and "ap".
  EXPECT_EQ(plain.head.at("groundtruth"), "gt");
  EXPECT_EQ(plain.head.at("approximation"), "ap");
  for (const std::string& f : split_fields(c.fields)) {
    const size_t eq = f.find('=');
    // "err_max=0.25" splits into the key err_max and the text 0.25. The word NaN is replaced by
    // what this machine's stream prints for 0/0, so the table itself stays free of platform
    // differences.
    std::string want = f.substr(eq + 1);
    const std::string key = f.substr(0, eq);
    // Stops with the key's name when the report lacks it; the lookup on the next line would
    // otherwise throw without saying which key was wanted.
    ASSERT_TRUE(plain.head.count(key)) << key;
    EXPECT_EQ(plain.head.at(key), want == "NaN" ? stream_nan() : want) << key;
  }
  // Compared in every reporting row, so a list that appears unexpectedly fails even a row that
  // says nothing about it.
  EXPECT_EQ(plain.fns, c.fns);
  EXPECT_EQ(plain.nafps, c.nafps);
  // Ties the counts in the head to the lists below it: with "5(1)" and "6(1)" listed, fn must read
  // 2, and without a list it must read 0.
  EXPECT_EQ(plain.head.at("fn"), std::to_string(split_fields(c.fns).size()));
  EXPECT_EQ(plain.head.at("nafp"), std::to_string(split_fields(c.nafps).size()));

  // The same run with a JSON report, "-o" after the operands.
  std::vector<std::string> args = c.args;
  args.push_back("-o");
  const auto j = run_program(kExe, args, "", run.dir, "setaudit");
  EXPECT_EQ(j.status, 0);
  // The layout must not influence diagnostics: log messages and warnings are the same, in the same
  // order, as in the plain run.
  EXPECT_EQ(j.err, r.err);
  expect_json_matches_plain(j.out, plain);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Cli, ::testing::ValuesIn(kCases), testsupport::CaseName());

// NaN is written as the output stream writes the result of 0/0.
TEST(CliReport, NotANumberAsTheStreamWritesIt) {
  volatile double zero = 0;
  std::ostringstream nan;
  nan << zero / zero;
  // The ground truth stops after its only frequent itemset, so possfp and fp are both 0 and fpfrac
  // is 0/0. The line breaks around the text searched for below make it match a whole line, not
  // part of a longer one.
  const CaseRun run = run_case({"gt", "ap"}, "(4)\n1 (4)\n", kAp);
  EXPECT_NE(run.r.out.find("\nfpfrac: " + nan.str() + "\n"), std::string::npos);
}

// The fixture collections, plain and JSON in every combination, give the
// same report in each layout; so do the demo's copies of them.
TEST(CliFixtures, EveryInputFormatGivesTheExpectedReports) {
  // Both layouts have one expected text with placeholders for the two file names and the date. It
  // is read from the fixtures only and also applied to the demo, so the demo's collections must
  // change together with the fixtures.
  const std::string want_plain = testsupport::read_file(kFixtures + "/expected_report.txt");
  const std::string want_json = testsupport::read_file(kFixtures + "/expected_report.json");
  ASSERT_FALSE(want_plain.empty());
  struct Combo {
    std::vector<std::string> flags;
    std::string gt, ap;
  } combos[] = {
      {{}, "groundtruth.txt", "approx.txt"},
      {{"-J"}, "groundtruth.json", "approx.txt"},
      {{"-j"}, "groundtruth.txt", "approx.json"},
      {{"-jJ"}, "groundtruth.json", "approx.json"},
  };
  for (const std::string& dir : {kFixtures, kDemo}) {
    // Two directories, four format pairs and two layouts make 16 runs. The flags must fit the
    // files: -j goes with approx.json, -J with groundtruth.json.
    for (const Combo& c : combos) {
      for (const bool json : {false, true}) {
        SCOPED_TRACE(dir + ": " + c.gt + " " + c.ap + (json ? " -o" : ""));
        // Options come before the operands here, whereas the table test appends -o after them, so
        // both positions are covered.
        std::vector<std::string> args = c.flags;
        if (json) args.push_back("-o");
        args.push_back(c.gt);
        args.push_back(c.ap);
        const auto r = run_program(kExe, args, "", dir, "setaudit");
        ASSERT_EQ(r.status, 0) << r.err;
        // Silence is part of the expectation: the collections have to be in normal form, and the
        // ground truth has to reach below lb, or a warning would appear here.
        EXPECT_EQ(r.err, "");
        // Replace the date, checked for its form, by the placeholder.
        const std::string tag = json ? "\t\"date\": \"" : "date: ";
        const size_t at = r.out.find(tag);
        ASSERT_NE(at, std::string::npos);
        std::string out = r.out;
        // 19 is the length of "YYYY-MM-DD HH:MM:SS": 10 for the date, 1 for the blank, 8 for the
        // time. The two checks after it accept only digits and the separators, so cut or otherwise
        // foreign text is noticed before the placeholder hides it.
        const std::string date = out.substr(at + tag.size(), 19);
        EXPECT_EQ(date.size(), 19u);
        EXPECT_EQ(date.find_first_not_of("0123456789-: "), std::string::npos) << date;
        out.replace(at + tag.size(), 19, "@DATE@");
        std::string want = json ? want_json : want_plain;
        // File names are the only thing, besides the date, that may differ between the format
        // pairs; all counts and statistics must be identical.
        want = testsupport::substitute(want, {{"@GT@", c.gt}, {"@AP@", c.ap}});
        EXPECT_EQ(out, want);
        if (json) {
          jsontest::Value v;
          std::string err;
          EXPECT_TRUE(jsontest::parse(r.out, v, err)) << err;
        }
      }
    }
  }
}

TEST(CliReport, TwoRunsDifferOnlyInTheDate) {
  std::string first;
  for (int i = 0; i < 2; ++i) {
    const auto r = run_program(kExe, {"-o", "groundtruth.txt", "approx.txt"}, "",
                               kFixtures, "setaudit");
    ASSERT_EQ(r.status, 0);
    std::string out = r.out;
    const size_t at = out.find("\"date\": ");
    // Removes the text from the key up to, but not including, the line break. The clock may move
    // on between the two runs, so everything but this line is compared.
    out.erase(at, out.find('\n', at) - at);
    if (i == 0) first = out;
    else EXPECT_EQ(out, first);
  }
}

TEST(CliReport, PathsWithQuotesAndBackslashes) {
  const std::string dir = testsupport::make_temp_dir();
  // The name on disk is g "t"\x: a blank, two quotes and one backslash, all legal in a POSIX file
  // name. The plain report must show it unchanged, while JSON needs a backslash before each quote
  // and before the backslash itself.
  const std::string gt = "g \"t\"\\x";
  testsupport::write_file(dir + "/" + gt, kGt);
  testsupport::write_file(dir + "/ap", kAp);
  const auto plain = run_program(kExe, {gt, "ap"}, "", dir, "setaudit");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(plain.out.find("\ngroundtruth: " + gt + "\n"), std::string::npos);
  const auto json = run_program(kExe, {"-o", gt, "ap"}, "", dir, "setaudit");
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\t\"groundtruth\": \"g \\\"t\\\"\\\\x\",\n"), std::string::npos);
  jsontest::Value v;
  std::string err;
  ASSERT_TRUE(jsontest::parse(json.out, v, err)) << err;
  // Parsing undoes the escapes, so getting the original name back shows that they are not only
  // present but correct.
  EXPECT_EQ(v.get("groundtruth")->text, gt);
}

// A read error is not the end of a file: the run fails instead of writing a
// report of what happened to be read. Reading /proc/self/mem from offset 0
// fails with EIO (nothing is mapped there).
TEST(CliReport, ReadErrorsFail) {
  const std::string dir = testsupport::make_temp_dir();
  testsupport::write_file(dir + "/gt", kGt);
  testsupport::write_file(dir + "/ap", kAp);
  // Without -v nothing is logged, and the approximation is read without trouble first, so the read
  // error is the only text expected.
  const auto gt = run_program(kExe, {"/proc/self/mem", "ap"}, "", dir, "setaudit");
  EXPECT_EQ(gt.status, 1);
  EXPECT_EQ(gt.err, "Error: can't read the groundtruth file.\n");
  EXPECT_EQ(gt.out, "");
  // Here the failure comes while theta is being looked for. The log text "Looking for theta..."
  // has no line break yet, hence the error message on the same line.
  const auto ap = run_program(kExe, {"-v", "gt", "/proc/self/mem"}, "", dir, "setaudit");
  EXPECT_EQ(ap.status, 1);
  EXPECT_EQ(ap.err, "Looking for theta...Error: can't read the approximation file.\n");
  EXPECT_EQ(ap.out, "");
}

// The date is the local time of the start, in the time zone of the process:
// here a fixed offset of +05:45 given as a POSIX TZ string.
TEST(CliReport, DateIsTheLocalTimeOfTheStart) {
  const std::string dir = testsupport::make_temp_dir();
  testsupport::write_file(dir + "/gt", kGt);
  testsupport::write_file(dir + "/ap", kAp);
  for (const bool json : {false, true}) {
    const std::time_t before = std::time(nullptr);
    // The shell takes the word after the script as $0, here the program, and the rest as "$@";
    // exec then replaces the shell, so the status and output are the program's own. In a POSIX TZ
    // string the offset counts westward, so -05:45 stands for a zone ahead of UTC.
    const auto r = run_program(
        "/bin/sh", {"-c", "TZ='<+0545>-05:45' exec \"$0\" \"$@\"", kExe, json ? "-o" : "-v",
                    "gt", "ap"},
        "", dir);
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string tag = json ? "\t\"date\": \"" : "\ndate: ";
    const size_t at = r.out.find(tag);
    ASSERT_NE(at, std::string::npos) << r.out;
    // One character more than the 19 of the date, to take in what follows it: the closing quote in
    // JSON or the line break in the plain report. Extra text such as a zone name would therefore
    // fail the comparison.
    const std::string date = r.out.substr(at + tag.size(), 20);
    bool seen = false;
    // The program started at some second between the two clock readings, so each of them is tried
    // and one match is enough. This keeps the test stable when a second passes during the run.
    for (std::time_t t = before; t <= after; ++t) {
      // 5 h 45 min is 345 minutes or 20700 seconds. Adding them and formatting the result as UTC
      // gives the expected local time without touching the time zone of the test process.
      const std::time_t shifted = t + (5 * 60 + 45) * 60;
      std::tm tm{};
      gmtime_r(&shifted, &tm);
      char buf[32];
      std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
      seen |= date == std::string(buf) + (json ? "\"" : "\n");
    }
    EXPECT_TRUE(seen) << date;
  }
}

// A report that can't be written is a failure, not a success.
TEST(CliReport, UnwritableOutputFails) {
  const std::string dir = testsupport::make_temp_dir();
  testsupport::write_file(dir + "/gt", kGt);
  testsupport::write_file(dir + "/ap", kAp);
  // One flag for each layout: -v leaves the plain report, -o selects JSON.
  for (const char* flag : {"-v", "-o"}) {
    // Every write to /dev/full fails for lack of space. Buffered output may not meet that failure
    // until it is flushed, so the program has to check the stream at the end as well.
    const auto r = run_program("/bin/sh", {"-c", "exec \"$0\" \"$@\" > /dev/full",
                                           kExe, flag, "gt", "ap"},
                               "", dir);
    EXPECT_EQ(r.status, 1);
    // Searched for rather than compared whole, because -v also puts log messages on standard
    // error.
    EXPECT_NE(r.err.find("Error: can't write the report.\n"), std::string::npos) << r.err;
  }
}

// -p draws the picture and leaves the report as it is, byte for byte but
// the date; the legend's counts are the report's, the bars hold the true
// positives, and a second run draws the same bytes.
TEST(CliPicture, ReportUnchangedAndPictureAgreesWithIt) {
  const std::string dir = testsupport::make_temp_dir();
  // The program runs in a fresh directory, so the demo directory must be given as an absolute path
  // for these operands to be found. The picture's relative name, by contrast, lands in that fresh
  // directory.
  const std::string gt = kDemo + "/groundtruth.txt", ap = kDemo + "/approx.txt";
  // Handles both layouts: JSON has a quote between the word and the colon, so the plain form is
  // not found there and the quoted key is searched for instead. Only the value's line is emptied;
  // its line break remains.
  auto undated = [](std::string out) {
    const size_t at = out.find("date: ") != std::string::npos ? out.find("date: ")
                                                              : out.find("\"date\": ");
    out.erase(at, out.find('\n', at) - at);
    return out;
  };
  for (const char* layout : {"-v", "-o"}) {
    SCOPED_TRACE(layout);
    const auto plain = run_program(kExe, {layout, gt, ap}, "", dir, "setaudit");
    const auto first = run_program(kExe, {layout, "-p", "a.svg", gt, ap}, "", dir, "setaudit");
    // Same inputs and layout, but with the options after the operands and another picture name, so
    // option order must not matter either.
    const auto second = run_program(kExe, {gt, ap, layout, "-p", "b.svg"}, "", dir, "setaudit");
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(undated(first.out), undated(plain.out));
    EXPECT_EQ(undated(second.out), undated(plain.out));
    // Under -v too, drawing must add no message of its own.
    EXPECT_EQ(first.err, plain.err);
    const std::string svg = testsupport::read_file(dir + "/a.svg");
    // The two pictures were written under different names, so equal bytes also mean that a picture
    // does not contain its own file name.
    EXPECT_EQ(testsupport::read_file(dir + "/b.svg"), svg);

    xmltest::Element root;
    std::string error;
    ASSERT_TRUE(xmltest::parse(svg, root, error)) << error;
    std::vector<std::string> legend;
    // Entries are collected in document order and compared as a sequence, so the order of the
    // legend is fixed as well as its text.
    for (const auto* e : xmltest::by_class(root, "legend")) legend.push_back(e->text);
    // The demo's report: tp 4, fn 1, fp 1, nafp 2, epsilon 0.1, wrongeps 1.
    EXPECT_EQ(legend, (std::vector<std::string>{
                          "true positives: 4", "false negatives: 1",
                          "acceptable false positives: 1",
                          "non-acceptable false positives: 2", "epsilon = 0.1",
                          "epsilon / 2 = 0.05", "wrongeps (above epsilon / 2): 1"}));
    // The axis is read back from the picture: the last tick label in the document is taken as the
    // value at the top of the frame, and the single frame gives the height that this value
    // corresponds to.
    const auto yl = xmltest::by_class(root, "yticklabel");
    const auto frame = xmltest::by_class(root, "frame");
    ASSERT_FALSE(yl.empty());
    ASSERT_EQ(frame.size(), 1u);
    // Each bar's share of the frame's height times the top label is its count: a bar 75 high in a
    // frame 300 high under a top label of 4 stands for 75/300 * 4 = 1. The sum must be the 4 true
    // positives; the false positive is not drawn. The tolerance allows for rounded coordinates.
    double bars = 0;
    for (const auto* bar : xmltest::by_class(root, "bar"))
      bars += bar->number("height") / frame[0]->number("height") * std::stod(yl.back()->text);
    EXPECT_NEAR(bars, 4, 1e-3);
  }
}

// The picture's note about a ground truth that ends before lb appears
// exactly when the run warns about it: the demo's ground truth cut after
// its itemset of support 25 (above lb = 0.2) or inside the frequent phase,
// against the whole file, which reaches below lb.
TEST(CliPicture, NoteExactlyWhenTheGroundTruthEndsBeforeLb) {
  const std::string dir = testsupport::make_temp_dir();
  const std::string whole = testsupport::read_file(kDemo + "/groundtruth.txt");
  const struct {
    const char* name;
    const char* last_line;  // the ground truth ends with it
    bool warned;
  } cases[] = {
      {"whole file", "6 (10)\n", false},
      {"ends above lb", "4 (25)\n", true},
      {"ends at theta", "2 3 (30)\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Keeps the file from its start through the chosen line, line break included, so that the cut
    // falls between itemsets and the remaining text is still well formed.
    testsupport::write_file(dir + "/gt", whole.substr(0, whole.find(c.last_line) + std::string(c.last_line).size()));
    const auto r = run_program(kExe, {"-p", "a.svg", "gt", kDemo + "/approx.txt"}, "", dir, "setaudit");
    ASSERT_EQ(r.status, 0) << r.err;
    // The opening words are enough to recognise the warning; its presence must equal the row's
    // flag, so both a missing and a needless warning fail.
    EXPECT_EQ(r.err.find("Warning: reached the end of the itemsets in the ground truth") != std::string::npos,
              c.warned)
        << r.err;
    xmltest::Element root;
    std::string error;
    ASSERT_TRUE(xmltest::parse(testsupport::read_file(dir + "/a.svg"), root, error)) << error;
    // The note may be spread over several text elements. Each piece is followed by a blank, which
    // explains the blank at the end of the expected sentence; no element at all leaves the string
    // empty.
    std::string note;
    for (const auto* e : xmltest::by_class(root, "truthnote")) note += e->text + " ";
    if (c.warned) {
      EXPECT_EQ(note,
                "Note: the ground truth ends before lb = 0.2: unless it was mined at "
                "theta - epsilon or lower, fp and nafp may not be reliable. ");
    } else {
      EXPECT_EQ(note, "");
    }
  }
}

// A picture path that names an input, by another spelling too, is refused
// before anything is written, and the input stays as it was.
TEST(CliPicture, NeverReplacesAnInput) {
  const std::string dir = testsupport::make_temp_dir();
  testsupport::write_file(dir + "/gt", kGt);
  testsupport::write_file(dir + "/ap", kAp);
  // Three spellings of existing inputs: the same text as the operand, the same file through "./",
  // and its absolute path. The last two differ from the operands as text, so comparing the strings
  // alone would not recognise them.
  for (const std::string& target : {std::string("gt"), std::string("./ap"), dir + "/gt"}) {
    const auto r = run_program(kExe, {"-p", target, "gt", "ap"}, "", dir, "setaudit");
    EXPECT_EQ(r.status, 1) << target;
    EXPECT_EQ(r.err, "Error: the picture file must not be an input file.\n");
    // No report either: the refusal has to come before any output is produced.
    EXPECT_EQ(r.out, "");
  }
  // Contents are read back because an input that was merely opened for writing would already have
  // been emptied, whatever the status and message say.
  EXPECT_EQ(testsupport::read_file(dir + "/gt"), kGt);
  EXPECT_EQ(testsupport::read_file(dir + "/ap"), kAp);
}

}  // namespace
