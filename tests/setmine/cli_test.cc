// setmine as a whole program: the parser's refusals reach standard error,
// the error table of the runs (one fixture per behaviour), the exact
// collection of random data sets against the brute force in both forms and
// unchanged by setrank, the sample (same seed, same file; one
// transaction; more draws than transactions; the lowered threshold and the
// parameter lines), and the whole chain with setaudit reading a pair.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "command_line_cases.h"
#include "run_program.h"
#include "test_data.h"
#include "test_text.h"

namespace {

using setmine_test::Rows;
using testsupport::read_file;
using testsupport::run_program;
using testsupport::write_file;

const std::string kSetmine = SETMINE_PATH;
const std::string kSetrank = SETRANK_PATH;
const std::string kSetaudit = SETAUDIT_PATH;

const std::string kSynopsis =
    "setmine [-hj] [-t N] [-s SIZE -e EPSILON [-r SEED] [-w SAMPLEFILE]] THETA TRANSFILE";

std::string usage_text() {
  // The first line says what the program does; one line per option, each
  // beginning with a tab.
  const auto r = run_program(kSetmine, {"-h"}, "", "", "setmine");
  return r.out;
}

struct Case {
  const char* name;
  std::vector<std::string> args;  // "@IN": the input file, "@DIR": a fresh folder
  std::string input;              // content of the input file
  std::string err;                // "@IN" and "@DIR" as in args
  int status = 1;
  std::string out = "";
};

const Case kCases[] = {
    {"missing transactions file", {"0.5", "@DIR/none.dat"}, "",
     "Error: cannot open transactions file '@DIR/none.dat': No such file or directory\n"},
    {"transactions file is a folder", {"0.5", "@DIR"}, "",
     "Error: cannot read transactions file '@DIR': Is a directory\n"},
    {"malformed transactions file", {"0.5", "@IN"}, "1 2\n3 x\n",
     "Error: transactions file '@IN', line 2: invalid character 'x'\n"},
    {"item too large", {"0.5", "@IN"}, "1\n\n18446744073709551616\n",
     "Error: transactions file '@IN', line 3: item value too large\n"},
    {"carriage return inside a line", {"0.5", "@IN"}, "1\r2\n",
     "Error: transactions file '@IN', line 1: carriage return inside a line\n"},
    {"no transaction", {"0.5", "@IN"}, "", "Error: transactions file '@IN' holds no transaction\n"},
    {"no transaction to sample", {"-s", "3", "-e", "0.1", "0.5", "@IN"}, "",
     "Error: transactions file '@IN' holds no transaction\n"},
    {"sample file over the transactions file", {"-s", "3", "-e", "0.1", "-w", "@IN", "0.5", "@IN"},
     "1\n", "Error: the sample file '@IN' is the transactions file\n"},
    {"sample file in a missing folder", {"-s", "3", "-e", "0.1", "-w", "@DIR/no/s", "0.5", "@IN"},
     "1\n", "Error: cannot open sample file '@DIR/no/s': No such file or directory\n"},
    {"sample file on a full device", {"-s", "3000", "-e", "0.1", "-w", "/dev/full", "0.5", "@IN"},
     "1 2 3\n", "Error: cannot write sample file '/dev/full': No space left on device\n"},
    // Not errors.
    {"-h reads no file", {"-h", "@DIR/none.dat"}, "", "", 0, "@USAGE"},
    {"-h after valid options", {"-j", "-s", "3", "-h"}, "", "", 0, "@USAGE"},
    {"options after the operands", {"1", "@IN", "-j"}, "1\n1 2\n", "", 0,
     "# size: 2\n{\n\t\"params\": {\n\t\tminimum_frequency: 1\n\t},\n\t\"itemsets\": {\n"
     "\"*\": 2,\n\"1\": 2\n\t}\n}\n"},
    {"theta copied as given", {"00.50", "@IN"}, "1\n2 1\n", "", 0,
     "# size: 4\nminimum_frequency: 00.50\n(2)\n1 (2)\n2 (1)\n1 2 (1)\n"},
    {"theta 1: the items in every transaction", {"1", "@IN"}, "4 15\n15 4 4\n", "", 0,
     "# size: 4\nminimum_frequency: 1\n(2)\n4 (2)\n15 (2)\n4 15 (2)\n"},
    {"carriage returns and blanks", {"1", "@IN"}, "3\t7 \r\n7\r\n", "", 0,
     "# size: 2\nminimum_frequency: 1\n(2)\n7 (2)\n"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SetmineCli : public ::testing::TestWithParam<Case> {};

// Every case on one thread, and on four: the same messages, statuses and
// output.
TEST_P(SetmineCli, Run) {
  const Case& c = GetParam();
  for (const std::vector<std::string>& threads :
       {std::vector<std::string>{}, std::vector<std::string>{"-t", "4"}}) {
    SCOPED_TRACE(threads.empty() ? "one thread" : "-t 4");
    const std::string dir = testsupport::make_temp_dir();
    const std::string in = dir + "/t.dat";
    if (!c.input.empty() || c.err.find("@IN") != std::string::npos) write_file(in, c.input);
    std::vector<std::string> args = threads;
    for (const auto& a : c.args)
      args.push_back(testsupport::substitute(a, {{"@IN", in}, {"@DIR", dir}}));
    const auto r = run_program(kSetmine, args, "", "", "setmine");
    EXPECT_EQ(r.err, testsupport::substitute(c.err, {{"@IN", in}, {"@DIR", dir}}));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out == "@USAGE" ? usage_text() : c.out);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SetmineCli, ::testing::ValuesIn(kCases), testsupport::CaseName());

// The parser's refusals (their messages are in command_line_cases.h) reach
// standard error as one line, with status 1, before any file is read or
// written.
class SetmineCliParserErrors : public ::testing::TestWithParam<setmine_test::ParseErrorCase> {};

TEST_P(SetmineCliParserErrors, OneLineStatusOneNothingWritten) {
  const auto& c = GetParam();
  const std::string dir = testsupport::make_temp_dir();
  const auto before = testsupport::snapshot(dir);
  const auto r = run_program(kSetmine, c.args, "", dir, "setmine");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(r.signaled);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, c.message + "\n");
  EXPECT_EQ(testsupport::differences(before, testsupport::snapshot(dir)), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, SetmineCliParserErrors, ::testing::ValuesIn(setmine_test::kParseErrors),
                         testsupport::CaseName());

TEST(SetmineCliUsage, Shape) {
  const auto r = run_program(kSetmine, {"-h"}, "", "", "setmine");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const auto lines = setmine_test::split_lines(r.out);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0].rfind("setmine: ", 0), 0u);
  EXPECT_EQ(lines[1], "USAGE: " + kSynopsis);
  for (size_t i = 2; i < lines.size(); ++i) EXPECT_EQ(lines[i][0], '\t') << lines[i];
  for (const char* option :
       {"-h", "-j", "-t N", "-s SIZE", "-e EPSILON", "-r SEED", "-w SAMPLEFILE"}) {
    bool found = false;
    for (const auto& line : lines) found = found || line.rfind(std::string("\t") + option + " ", 0) == 0;
    EXPECT_TRUE(found) << option;
  }
}

TEST(SetmineCliOutput, WriteFailuresAreErrors) {
  const std::string dir = testsupport::make_temp_dir();
  write_file(dir + "/t.dat", "1 2\n2 3\n");
  // A collection of many windows and supports, for the threads.
  std::string many;
  for (int t = 0; t < 2000; ++t) many += "1 2 3 4 5 6 7 8 9 10 11 12\n";
  for (int t = 0; t < 300; ++t) many += std::to_string(t % 13) + " " + std::to_string(t % 7 + 20) + "\n";
  write_file(dir + "/many.dat", many);
  for (const char* threads : {"-t1", "-t4", "-t0"}) {
    SCOPED_TRACE(threads);
    for (const char* json : {"", "-j"}) {
      for (const char* file : {"/t.dat", "/many.dat"}) {
        const auto r =
            run_program("/bin/sh", {"-c", std::string("exec \"$0\" $1 $2 0.1 \"$3\" >/dev/full"),
                                    kSetmine, threads, json, dir + file});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: cannot write standard output: No space left on device\n");
      }
    }
    // The sample file of a run whose collection cannot be written goes.
    const auto s = run_program(
        "/bin/sh", {"-c", std::string("exec \"$0\" $1 -s 3000 -e 0.01 -w \"$2\" 0.1 \"$3\" >/dev/full"),
                    kSetmine, threads, dir + "/sample.dat", dir + "/many.dat"});
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.err, "Error: cannot write standard output: No space left on device\n");
    EXPECT_NE(access((dir + "/sample.dat").c_str(), F_OK), 0);
    // A reader that goes away: an error, not a signal.
    const auto r = run_program(
        "/bin/bash",
        {"-c", "\"$0\" $1 0.1 \"$2\" 2>\"$3\" | head -c 1 >/dev/null; exit ${PIPESTATUS[0]}",
         kSetmine, threads, dir + "/many.dat", dir + "/err"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(dir + "/err"), "Error: cannot write standard output: Broken pipe\n");
  }
}

TEST(SetmineCliThreads, TheSameBytesOnEveryNumberOfThreads) {
  // Dense data (the bitmap core) with supports of many lines, sparse data
  // (the list core) with many supports; exact and sampled, in both forms:
  // collections and sample files as on one thread.
  // Dense rows: half of them copies of three base rows (supports of many
  // lines). Sparse rows: item i with chance 0.3 / (i + 1), and in a tenth
  // of the rows a dense block of 12 items.
  struct Data {
    const char* name;
    int rows, items;
    double density;  // 0: sparse rows
    const char* theta;
    size_t least_bytes;
  };
  const Data data[] = {
      {"dense", 400, 18, 0.75, "0.2", size_t{1} << 20},
      {"sparse", 3000, 400, 0, "0.003", 40000},
  };
  std::mt19937 rng(31);
  std::uniform_real_distribution<double> u(0, 1);
  for (const Data& d : data) {
    const std::string dir = testsupport::make_temp_dir();
    std::string text, bases[3];
    for (std::string& b : bases)
      for (int i = 0; i < d.items; ++i)
        if (u(rng) < 0.8) b += std::to_string(i * 7 + 1) + " ";
    for (int t = 0; t < d.rows; ++t) {
      if (d.density > 0 && u(rng) < 0.5) {
        text += bases[t % 3] + "\n";
        continue;
      }
      for (int i = 0; i < d.items; ++i)
        if (u(rng) < (d.density > 0 ? d.density : 0.3 / (i + 1)))
          text += std::to_string(i * 7 + 1) + " ";
      if (d.density == 0 && u(rng) < 0.1)
        for (int i = 0; i < 12; ++i)
          if (u(rng) < 0.6) text += std::to_string(5000 + i) + " ";
      text += "\n";
    }
    write_file(dir + "/t.dat", text);
    const std::vector<std::vector<std::string>> runs = {
        {}, {"-j"}, {"-s", "2500", "-e", "0.004", "-r", "5", "-w", "@SAMPLE"},
        {"-j", "-s", "700", "-e", "0.002", "-w", "@SAMPLE"}};
    for (const auto& options : runs) {
      auto run = [&](const char* threads) {
        std::vector<std::string> args = {"-t", threads};
        for (const auto& o : options) args.push_back(o == "@SAMPLE" ? dir + "/s" + threads : o);
        args.insert(args.end(), {d.theta, dir + "/t.dat"});
        return run_program(kSetmine, args);
      };
      const auto one = run("1");
      ASSERT_EQ(one.status, 0) << one.err;
      // Supports of several chunks, on every core.
      if (options.size() <= 1) {
        ASSERT_GT(one.out.size(), d.least_bytes) << d.name;
      }
      const bool sampled = options.size() > 2;
      for (const char* threads : {"2", "7", "0"}) {
        SCOPED_TRACE(std::string(d.name) + " -t " + threads + " " +
                     testing::PrintToString(options));
        const auto r = run(threads);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        ASSERT_TRUE(r.out == one.out) << setmine_test::first_difference(one.out, r.out);
        if (sampled) {
          EXPECT_EQ(read_file(dir + "/s" + threads), read_file(dir + "/s1"));
        }
      }
    }
  }
}

// The decimal text of k / 100, at least 0.01.
std::string percent(int k) {
  if (k >= 100) return "1";
  return std::string(k < 10 ? "0.0" : "0.") + std::to_string(k);
}

TEST(SetmineCliExact, MatchesBruteForceAndSetrankLeavesItUnchanged) {
  std::mt19937 rng(31337);
  int ranked_runs = 0;
  for (const auto& profile : setmine_test::kProfiles) {
    for (int round = 0; round < 8; ++round) {
      const Rows rows = setmine_test::random_rows(profile, rng);
      const std::string dir = testsupport::make_temp_dir();
      write_file(dir + "/t.dat", setmine_test::to_text(rows, rng));
      const int k = 1 + static_cast<int>(rng() % 100);
      const std::string theta = percent(k);
      // ceil(k * n / 100)
      const uint32_t n = static_cast<uint32_t>(rows.size());
      const uint32_t min_support = static_cast<uint32_t>((k * n + 99) / 100);
      const auto want = setmine_test::brute_force(rows, min_support);
      for (bool json : {false, true}) {
        SCOPED_TRACE(std::string(profile.name) + " round " + std::to_string(round) + " theta " +
                     theta + (json ? " json" : " plain"));
        std::vector<std::string> args = {theta, dir + "/t.dat"};
        if (json) args.insert(args.begin(), "-j");
        const auto r = run_program(kSetmine, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::string expect = "# size: " + std::to_string(want.size()) + "\n";
        std::vector<std::string> lines;
        for (const auto& [items, support] : want)
          lines.push_back(setmine_test::itemset_line(items, support, json));
        std::sort(lines.begin(), lines.end(), [&](const std::string& a, const std::string& b) {
          const auto x = setmine_test::support_and_key_length(a, json);
          const auto y = setmine_test::support_and_key_length(b, json);
          return x.first != y.first ? x.first > y.first : x.second < y.second;
        });
        if (json) {
          expect += "{\n\t\"params\": {\n\t\tminimum_frequency: " + theta + "\n\t},\n\t\"itemsets\": {\n";
          for (size_t i = 0; i < lines.size(); ++i) expect += lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
          expect += "\t}\n}\n";
        } else {
          expect += "minimum_frequency: " + theta + "\n";
          for (const auto& line : lines) expect += line + "\n";
        }
        EXPECT_EQ(setmine_test::canonical(r.out, json), setmine_test::canonical(expect, json));
        EXPECT_EQ(r.out.size(), expect.size());
        // setrank: byte for byte the same (it keeps items as 32-bit numbers,
        // so only where every item fits them).
        bool fits = true;
        for (const auto& row : rows)
          for (uint64_t v : row) fits = fits && v <= UINT32_MAX;
        if (!fits) continue;
        write_file(dir + "/c", r.out);
        const auto ranked = run_program(kSetrank, json ? std::vector<std::string>{"-j", dir + "/c"}
                                                       : std::vector<std::string>{dir + "/c"});
        EXPECT_EQ(ranked.status, 0);
        EXPECT_TRUE(ranked.out == r.out) << "setrank changed the collection:\n" << r.out;
        ++ranked_runs;
      }
    }
  }
  EXPECT_GT(ranked_runs, 80);
}

Rows parse_rows(const std::string& text) {
  Rows rows;
  for (const auto& line : setmine_test::split_lines(text)) {
    rows.emplace_back();
    std::istringstream in(line);
    for (uint64_t v; in >> v;) rows.back().push_back(v);
  }
  return rows;
}

// Runs setmine with a sample; the sample file's rows and the output.
struct Sampled {
  testsupport::RunResult run;
  Rows sample;
};

Sampled sample(const std::string& dir, const std::vector<std::string>& options,
               const std::string& theta) {
  std::vector<std::string> args = options;
  args.insert(args.end(), {"-w", dir + "/sample.dat", theta, dir + "/t.dat"});
  Sampled s;
  s.run = run_program(kSetmine, args);
  s.sample = parse_rows(read_file(dir + "/sample.dat"));
  return s;
}

TEST(SetmineCliSample, SameSeedSameFileOtherSeedOtherSample) {
  const std::string dir = testsupport::make_temp_dir();
  std::mt19937 rng(8);
  const Rows rows = setmine_test::random_rows(setmine_test::kProfiles[1], rng);
  std::string text;
  for (size_t t = 0; t < 200; ++t) {
    for (uint64_t v : rows[t % rows.size()]) text += std::to_string(v) + " ";
    text += std::to_string(1000000 + t) + "\n";  // every row differs
  }
  write_file(dir + "/t.dat", text);
  const auto a = sample(dir, {"-s", "50", "-e", "0.02", "-r", "17"}, "0.1");
  const auto b = sample(dir, {"-s", "50", "-e", "0.02", "-r", "17"}, "0.1");
  const auto c = sample(dir, {"-r", "18", "-s", "50", "-e", "0.02"}, "0.1");
  const auto d = sample(dir, {"-s", "50", "-e", "0.02"}, "0.1");  // seed 1
  const auto e = sample(dir, {"-s", "50", "-e", "0.02", "-r", "1"}, "0.1");
  for (const auto* s : {&a, &b, &c, &d, &e}) {
    ASSERT_EQ(s->run.status, 0) << s->run.err;
    EXPECT_EQ(s->sample.size(), 50u);
  }
  EXPECT_EQ(a.run.out, b.run.out);
  EXPECT_EQ(a.sample, b.sample);
  EXPECT_NE(a.sample, c.sample);
  EXPECT_EQ(d.run.out, e.run.out);
  // Every sampled row is a row of the file.
  std::vector<Rows::value_type> all = parse_rows(text);
  for (const auto& row : a.sample)
    EXPECT_NE(std::find(all.begin(), all.end(), row), all.end());
}

TEST(SetmineCliSample, LoweredThresholdAndParameterLines) {
  // The sample is mined at THETA - EPSILON/2 over SIZE transactions; the
  // collection is in normal form and carries THETA and EPSILON as given.
  const struct {
    const char* name;
    std::string size, epsilon, theta;
    int rows;
  } cases[] = {
      {"one transaction", "1", "0.1", "0.5", 20},
      {"more draws than transactions", "60", "0.10", "0.30", 5},
      {"a threshold on a support", "40", "0.05", "0.275", 30},  // 0.25 of 40 = 10
      {"theta 1", "25", "1", "1", 12},
  };
  std::mt19937 rng(3);
  for (const auto& c : cases) {
    for (bool json : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (json ? " json" : ""));
      const std::string dir = testsupport::make_temp_dir();
      Rows rows;
      for (int t = 0; t < c.rows; ++t) rows.push_back(setmine_test::random_rows(setmine_test::kProfiles[2], rng)[0]);
      write_file(dir + "/t.dat", setmine_test::to_text(rows, rng));
      std::vector<std::string> options = {"-s", c.size, "-e", c.epsilon};
      if (json) options.push_back("-j");
      const auto s = sample(dir, options, c.theta);
      ASSERT_EQ(s.run.status, 0) << s.run.err;
      const uint32_t size = static_cast<uint32_t>(std::stoul(c.size));
      ASSERT_EQ(s.sample.size(), size);
      // ceil((theta - epsilon / 2) * size), from the decimal texts.
      const double lowered = std::stod(c.theta) - std::stod(c.epsilon) / 2;
      uint32_t min_support = static_cast<uint32_t>(lowered * size);
      while (min_support < 1 || min_support + 1e-9 < lowered * size) ++min_support;
      const auto want = setmine_test::brute_force(s.sample, min_support);
      const auto block = setmine_test::split_collection(s.run.out, json);
      EXPECT_EQ(block.preamble[0], "# size: " + std::to_string(want.size()));
      const std::string params = s.run.out.substr(0, s.run.out.find(json ? "\n\"" : "\n(") + 1);
      EXPECT_NE(params.find("minimum_frequency: " + c.theta + (json ? ",\n" : "\n")), std::string::npos);
      EXPECT_NE(params.find("eps: " + c.epsilon + "\n"), std::string::npos);
      EXPECT_LT(params.find("minimum_frequency"), params.find("eps"));
      ASSERT_FALSE(block.lines.empty());
      EXPECT_EQ(block.lines[0], setmine_test::itemset_line({}, size, json));
      EXPECT_TRUE(setmine_test::in_normal_form(block.lines, json));
      std::vector<std::string> want_lines, got_lines = block.lines;
      for (const auto& [items, support] : want)
        want_lines.push_back(setmine_test::itemset_line(items, support, json));
      std::sort(want_lines.begin(), want_lines.end());
      std::sort(got_lines.begin(), got_lines.end());
      EXPECT_EQ(got_lines, want_lines);
    }
  }
}

std::map<std::string, std::string> report_values(const std::string& report) {
  std::map<std::string, std::string> v;
  for (const auto& line : setmine_test::split_lines(report)) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) v[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return v;
}

TEST(SetmineCliChain, SetauditReadsAGeneratedPair) {
  // Ground truth below theta - epsilon, a sample mined at theta - epsilon/2,
  // and setaudit comparing the two, in every combination of forms.
  const std::string dir = testsupport::make_temp_dir();
  std::mt19937 rng(12);
  Rows rows;
  // 401 transactions: no support has a frequency of exactly 0.2 or 0.15,
  // where setaudit's floating-point comparison could differ from the
  // exact one.
  while (rows.size() < 401) {
    const Rows more = setmine_test::random_rows(setmine_test::kProfiles[1], rng);
    rows.insert(rows.end(), more.begin(), more.end());
  }
  rows.resize(401);
  write_file(dir + "/t.dat", setmine_test::to_text(rows, rng));
  const uint32_t n = static_cast<uint32_t>(rows.size());
  const double theta = 0.2, epsilon = 0.05;
  // Frequent itemsets of the whole data (theta: 0.2), but the empty one:
  // setaudit does not compare the size lines.
  const auto all = setmine_test::brute_force(rows, 1);
  size_t frequent = 0;
  for (const auto& [items, support] : all) frequent += !items.empty() && support >= theta * n;
  ASSERT_GT(frequent, 10u);
  for (bool json_gt : {false, true}) {
    for (bool json_ap : {false, true}) {
      SCOPED_TRACE(std::string(json_gt ? "json" : "plain") + " ground truth, " +
                   (json_ap ? "json" : "plain") + " approximation");
      std::vector<std::string> gt_args = {"0.1", dir + "/t.dat"}, ap_args = {"-s", "300", "-e", "0.05", "-r", "5", "0.2", dir + "/t.dat"};
      if (json_gt) gt_args.insert(gt_args.begin(), "-j");
      if (json_ap) ap_args.insert(ap_args.begin(), "-j");
      const auto gt = run_program(kSetmine, gt_args);
      const auto ap = run_program(kSetmine, ap_args);
      ASSERT_EQ(gt.status, 0) << gt.err;
      ASSERT_EQ(ap.status, 0) << ap.err;
      write_file(dir + "/gt", gt.out);
      write_file(dir + "/ap", ap.out);
      std::vector<std::string> audit_args = {dir + "/gt", dir + "/ap"};
      if (json_gt) audit_args.push_back("-J");
      if (json_ap) audit_args.push_back("-j");
      const auto audit = run_program(kSetaudit, audit_args);
      ASSERT_EQ(audit.status, 0) << audit.err;
      EXPECT_EQ(audit.err, "");  // the ground truth reaches below lb
      auto v = report_values(audit.out);
      EXPECT_EQ(v["theta"], "0.2");
      EXPECT_EQ(v["epsilon"], "0.05");
      EXPECT_EQ(v["lb"], "0.15");
      EXPECT_EQ(std::stoul(v["orig"]), frequent);
      const unsigned long tp = std::stoul(v["tp"]), fn = std::stoul(v["fn"]);
      EXPECT_EQ(tp + fn, frequent);
      // A sample of 300 draws from 401 transactions finds most frequent
      // itemsets, with small frequency errors.
      EXPECT_GT(tp, frequent * 3 / 4);
      EXPECT_LT(std::stod(v["err_avg"]), epsilon / 2);
      EXPECT_LT(std::stod(v["err_max"]), 2 * epsilon);
      EXPECT_LE(std::stoul(v["fp"]), std::stoul(v["possfp"]));
    }
  }
}

}  // namespace
