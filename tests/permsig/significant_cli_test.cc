// Command-line tests of `permsig -o FILE`, the table of significant
// itemsets: against an independent brute force over all itemsets, and the
// option, its failure paths and the file it leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_util.h"
#include "run_program.h"
#include "test_text.h"

using namespace permsig_cli;

namespace {

using permsig_cli::random_data;  // not the C library's struct random_data

const std::string kHeader =
    "items\tsupport\tlabel1\texpected_label1\tp_value\tlog10_p_value\tadjusted_p_value\t"
    "enriched_label\n";

// One row of the table, as written.
struct Row {
  std::vector<uint64_t> items;
  int support = 0, label1 = 0;
  std::string expected;
  double p_value = 0;
  double log10_p = 0, adjusted = 0;
  int enriched = -1;
};

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(part);
  if (!s.empty() && s.back() == sep) parts.push_back("");
  return parts;
}

// Parses the table; a malformed line is a test failure.
std::vector<Row> parse_table(const std::string& text) {
  std::vector<Row> rows;
  EXPECT_EQ(text.substr(0, kHeader.size()), kHeader);
  if (text.size() < kHeader.size()) return rows;
  EXPECT_TRUE(text.back() == '\n') << text;
  std::istringstream in(text.substr(kHeader.size()));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f = split(line, '\t');
    if (f.size() != 8) {
      ADD_FAILURE() << "row '" << line << "'";
      continue;
    }
    Row r;
    if (!f[0].empty())
      for (const std::string& item : split(f[0], ' ')) r.items.push_back(std::stoull(item));
    r.support = std::stoi(f[1]);
    r.label1 = std::stoi(f[2]);
    r.expected = f[3];
    r.p_value = std::stod(f[4]);
    r.log10_p = std::stod(f[5]);
    r.adjusted = std::stod(f[6]);
    EXPECT_TRUE(f[7] == "0" || f[7] == "1") << line;
    r.enriched = std::stoi(f[7]);
    rows.push_back(r);
  }
  return rows;
}

// The number after `label` on its line of the results block.
double printed_value(const std::string& out, const std::string& label) {
  const std::string line = line_with(out, label);
  double v = -1;
  EXPECT_EQ(sscanf(line.c_str() + std::min(label.size(), line.size()), "%le", &v), 1) << out;
  return v;
}

double printed_threshold(const std::string& out) {
  return printed_value(out, "\t Corrected significance threshold: ");
}

double printed_fwer(const std::string& out) {
  return printed_value(out, "\t FWER at corrected significance threshold: ");
}

// The J minimum p-values of the report, as printed (%e).
std::vector<double> printed_minima(const std::string& out) {
  std::vector<double> mins;
  const size_t head = out.find("\nMINIMUM P-VALS (");
  EXPECT_NE(head, std::string::npos) << out;
  if (head == std::string::npos) return mins;
  const size_t start = out.find('\n', head + 1) + 1;
  for (const std::string& v : split(out.substr(start, out.find('\n', start) - start), ','))
    mins.push_back(std::stod(v));
  return mins;
}

// Checks the three columns that follow the p-value: log10_p_value against
// log10 of `exact` (the printed six decimals), adjusted_p_value as the
// share of the printed minima at or below the p-value (a minimum within the
// printing's rounding of it may count either way) and at most the FWER,
// and enriched_label from label1 and the expected count.
void expect_derived_columns(const Row& r, long double exact, const std::vector<double>& mins,
                            double fwer, int n_trans, int ones_in_file) {
  EXPECT_NEAR(r.log10_p, (double)std::log10(exact), 1e-6 + 1e-12 * std::fabs(r.log10_p));
  size_t surely = 0, maybe = 0;
  for (double m : mins) {
    surely += m < r.p_value * (1 - 1e-6);
    maybe += m <= r.p_value * (1 + 1e-6);
  }
  const double J = (double)mins.size();
  EXPECT_GE(r.adjusted, surely / J * (1 - 1e-6));
  EXPECT_LE(r.adjusted, maybe / J * (1 + 1e-6));
  EXPECT_LE(r.adjusted, fwer);
  EXPECT_EQ(r.enriched, (int64_t)r.label1 * n_trans > (int64_t)r.support * ones_in_file ? 1 : 0);
}

std::string significant_line(int64_t k, const std::string& file) {
  return "\t Significant itemsets: " + std::to_string(k) + " (written to " + file + ")";
}

// ---- Brute force ------------------------------------------------------------

// A closed itemset: the items common to every transaction of a non-empty
// transaction set that is the set of some itemset.
struct Closed {
  std::vector<uint64_t> items;
  uint64_t tids = 0;
  int support = 0;
  int ones = 0;  // transactions labelled "1" in the file
};

// All itemsets over the items that occur, their transaction sets, and the
// closure of each non-empty one (support 0 is never listed).
std::vector<Closed> closed_itemsets(const std::vector<std::vector<uint64_t>>& trans,
                                    const std::vector<int>& file_labels) {
  std::set<uint64_t> universe_set;
  for (const auto& t : trans) universe_set.insert(t.begin(), t.end());
  std::vector<uint64_t> universe(universe_set.begin(), universe_set.end());
  std::map<uint64_t, Closed> by_tids;
  for (uint32_t mask = 0; mask < (1u << universe.size()); mask++) {
    uint64_t tids = 0;
    for (size_t t = 0; t < trans.size(); t++) {
      bool all = true;
      for (size_t i = 0; i < universe.size(); i++)
        if (mask >> i & 1) all = all && std::count(trans[t].begin(), trans[t].end(), universe[i]) > 0;
      if (all) tids |= uint64_t{1} << t;
    }
    if (tids == 0 || by_tids.count(tids)) continue;
    Closed c;
    c.tids = tids;
    for (uint64_t item : universe) {
      bool in_all = true;
      for (size_t t = 0; t < trans.size(); t++)
        if (tids >> t & 1) in_all = in_all && std::count(trans[t].begin(), trans[t].end(), item) > 0;
      if (in_all) c.items.push_back(item);
    }
    for (size_t t = 0; t < trans.size(); t++)
      if (tids >> t & 1) c.support++, c.ones += file_labels[t];
    by_tids[tids] = c;
  }
  std::vector<Closed> out;
  for (auto& [tids, c] : by_tids) out.push_back(c);
  return out;
}

long double binom_exact(int a, int b) {
  if (b < 0 || b > a) return 0;
  long double r = 1;
  for (int i = 1; i <= b; i++) r = r * (a - b + i) / i;  // exact: C(a-b+i, i) at each step
  return r;
}

// min(P(A <= a), P(A >= a)) for the hypergeometric distribution (Nt, np, x),
// in long double.
long double exact_pvalue(int Nt, int np, int x, int a) {
  long double lower = 0, upper = 0, total = binom_exact(Nt, x);
  for (int i = 0; i <= std::min(np, x); i++) {
    long double p = binom_exact(np, i) * binom_exact(Nt - np, x - i) / total;
    if (i <= a) lower += p;
    if (i >= a) upper += p;
  }
  return std::min(lower, upper);
}

bool items_before(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

// Item values that sort differently as numbers and as text, up to the
// largest 64-bit value.
const std::vector<uint64_t> kItemValues = {9,  10,   100, 2,          1000, 18446744073709551615ull,
                                           33, 4294967301ull, 0, 7};

// Checks the table of a run against every closed itemset of the data. The
// threshold is the printed one (seven digits): an itemset whose p-value is
// within 1e-6 of it may fall either way, but itemsets of one support and
// cell count share one p-value and must all fall the same way.
void expect_table_matches(const std::vector<Closed>& closed, int Nt, int ones_in_file,
                          const std::string& out, const std::string& table, const std::string& where) {
  SCOPED_TRACE(where);
  bool swapped = ones_in_file > Nt / 2;
  int np = swapped ? Nt - ones_in_file : ones_in_file;
  double t = printed_threshold(out);
  const std::vector<double> mins = printed_minima(out);
  const double fwer = printed_fwer(out);
  std::vector<Row> rows = parse_table(table);
  EXPECT_EQ(line_with(out, "\t Significant itemsets: "), significant_line((int64_t)rows.size(), "sig.tsv"));

  std::map<std::vector<uint64_t>, const Closed*> by_items;
  for (const Closed& c : closed) by_items[c.items] = &c;
  auto cell = [&](const Closed& c) { return swapped ? c.support - c.ones : c.ones; };
  auto pval = [&](const Closed& c) { return (double)exact_pvalue(Nt, np, c.support, cell(c)); };

  std::set<std::vector<uint64_t>> listed;
  std::vector<const Closed*> order;
  for (const Row& r : rows) {
    auto it = by_items.find(r.items);
    if (it == by_items.end()) {
      ADD_FAILURE() << "row of an itemset that is not closed, support " << r.support;
      continue;
    }
    const Closed& c = *it->second;
    EXPECT_TRUE(listed.insert(r.items).second) << "itemset listed twice";
    order.push_back(&c);
    EXPECT_EQ(r.support, c.support);
    EXPECT_EQ(r.label1, c.ones);
    char want[64];
    snprintf(want, sizeof want, "%g", (double)((int64_t)c.support * ones_in_file) / Nt);
    EXPECT_EQ(r.expected, want);
    EXPECT_NEAR(r.p_value, pval(c), 1e-6 * pval(c));
    expect_derived_columns(r, exact_pvalue(Nt, np, c.support, cell(c)), mins, fwer, Nt,
                           ones_in_file);
  }
  // Membership: the clear cases, then one decision per (support, cell count).
  std::map<std::pair<int, int>, std::set<bool>> decisions;
  for (const Closed& c : closed) {
    bool in = listed.count(c.items) > 0;
    double p = pval(c);
    if (p < t * (1 - 1e-6)) {
      EXPECT_TRUE(in) << "missing: support " << c.support << ", p " << p << ", t " << t;
    } else if (p > t * (1 + 1e-6)) {
      EXPECT_FALSE(in) << "extra: support " << c.support << ", p " << p << ", t " << t;
    }
    decisions[{c.support, cell(c)}].insert(in);
  }
  for (const auto& [key, d] : decisions)
    EXPECT_EQ(d.size(), 1u) << "support " << key.first << ", cell count " << key.second << " split";
  // Order: p-values never decrease; one (support, cell count), one p-value,
  // so such rows follow their items.
  for (size_t i = 0; i < order.size(); i++)
    for (size_t j = i + 1; j < order.size(); j++) {
      EXPECT_LE(pval(*order[i]), pval(*order[j]) * (1 + 1e-9)) << "rows " << i << ", " << j;
      if (order[i]->support == order[j]->support && cell(*order[i]) == cell(*order[j])) {
        EXPECT_TRUE(items_before(order[i]->items, order[j]->items)) << "rows " << i << ", " << j;
      }
    }
}

void expect_tables_match_brute_force(const std::string& miner_exe) {
  struct Case {
    unsigned rng_seed;
    int n_trans, n_items;
    double density, positive;  // positive < 0: exactly every other label
    bool planted;              // labels follow the first item
  };
  const std::vector<Case> cases = {
      {31, 9, 6, 0.5, 0.4, false},   // odd N
      {32, 10, 6, 0.5, 0.3, false},  // even N: psi[N/2] doubled
      {33, 12, 7, 0.45, -1, false},  // n = N/2: psi doubled at every inner support
      {34, 15, 8, 0.4, 0.75, false},  // "1" the majority: the classes are swapped
      {35, 16, 8, 0.35, 0.7, false},  // even N, swapped
      {36, 21, 9, 0.35, 0.15, false},
      {37, 20, 10, 0.3, 0.5, false},
      // Associated labels: many rows, also at alpha = 0.05.
      {38, 23, 9, 0.45, 0, true},
      {39, 26, 10, 0.4, 0, true},
      {40, 30, 8, 0.5, 0, true},
  };
  const char* alphas[] = {"0.05", "0.3", "1"};
  for (const auto& c : cases) {
    Data d = random_data(c.rng_seed, c.n_trans, c.n_items, c.density, c.positive);
    if (c.positive < 0)
      for (int t = 0; t < c.n_trans; t++) d.labels[t] = t % 2;
    if (c.planted) {
      std::mt19937 gen(c.rng_seed);
      for (int t = 0; t < c.n_trans; t++) {
        bool marked = std::count(d.trans[t].begin(), d.trans[t].end(), 1) > 0;
        d.labels[t] = (gen() % 100) < (marked ? 90u : 5u);
      }
    }
    std::vector<std::vector<uint64_t>> trans;
    std::string text;
    for (const auto& t : d.trans) {
      std::vector<uint64_t> items;
      for (int i : t) items.push_back(kItemValues[i - 1]);
      for (size_t k = 0; k < items.size(); k++) {
        if (k) text += ' ';
        text += std::to_string(items[k]);
      }
      text += '\n';
      trans.push_back(items);
    }
    std::vector<Closed> closed = closed_itemsets(trans, d.labels);
    int ones = (int)std::count(d.labels.begin(), d.labels.end(), 1);
    Layout l(miner_exe);
    l.write("trans.dat", text);
    l.write("labels.txt", labels_text(d));
    for (int k = 0; k < 3; k++) {
      // The table does not depend on what the search kept in memory.
      std::string sigma = k == 1 ? std::to_string(c.n_trans + 1) : "1";
      std::string seed = std::to_string((int)c.rng_seed * 7 + k);
      RunResult r = l.run({"-o", "sig.tsv", "30", alphas[k], sigma, "labels.txt", "trans.dat", "tmp.out", seed});
      ASSERT_EQ(r.status, 0) << r.err;
      expect_table_matches(closed, c.n_trans, ones, r.out, read_file(l.work + "/sig.tsv"),
                           "data " + std::to_string(c.rng_seed) + ", alpha " + alphas[k]);
      EXPECT_FALSE(fs::exists(l.work + "/tmp.out"));
    }
  }
}

TEST(PermsigSignificant, TableMatchesBruteForceWithTheStandInMiner) {
  expect_tables_match_brute_force(STANDIN_MINER_PATH);
}

// A miner of the plain interface writes the transaction lists alone: the
// items come from the transactions file.
TEST(PermsigSignificant, TableMatchesBruteForceWithAPlainMiner) {
  expect_tables_match_brute_force(STRICT_MINER_PATH);
}

#ifdef REAL_MINER_PATH
// Runs once the project's miner writes `-f both`.
TEST(PermsigSignificant, TableMatchesBruteForceWithTheProjectMiner) {
  std::string dir = testsupport::make_temp_dir();
  write_file(dir + "/t.dat", "1 2\n2\n");
  RunResult probe = testsupport::run_program(REAL_MINER_PATH, {"-f", "both", "1", "2", dir + "/o", dir + "/t.dat"});
  if (probe.status != 0) GTEST_SKIP() << "fim_closed does not write -f both yet: " << probe.err;
  expect_tables_match_brute_force(REAL_MINER_PATH);
}
#endif

// ---- Fixtures -----------------------------------------------------------------

// Nine transactions: item 1 in all, and one item of its own in each. Every
// permutation's minimum is then the p-value of a positive transaction's
// own itemset (support 1, cell count 1); with J = 1 and alpha = 1 that is
// the threshold, and the rows of the real positives have exactly that
// p-value. For N = 9, n = 2 that p-value comes out just below psi[1] in
// double arithmetic.
const std::string kOwnItems = "1 20\n1 3\n1 100\n1 9\n1 1000\n1 10\n1 5\n1 42\n1 7\n";

// A miner that logs its arguments to args.log and runs the stand-in.
std::string logging_standin() {
  return std::string("echo \"$@\" >> args.log\nexec '") + STANDIN_MINER_PATH + "' \"$@\"";
}

TEST(PermsigSignificant, RowsAtTheThresholdAreListed) {
  struct Case {
    const char* what;
    std::string labels;
    std::string table;
  };
  const std::vector<Case> cases = {
      {"positives labelled 1", "0\n0\n0\n1\n0\n1\n0\n0\n0\n",
       kHeader + "1 9\t1\t1\t0.222222\t2.222222e-01\t-0.653213\t1.000000e+00\t1\n"
                 "1 10\t1\t1\t0.222222\t2.222222e-01\t-0.653213\t1.000000e+00\t1\n"},
      // Seven "1": the two "0" transactions are the positives; label1
      // still counts the file's "1".
      {"classes swapped", "1\n1\n1\n0\n1\n0\n1\n1\n1\n",
       kHeader + "1 9\t1\t0\t0.777778\t2.222222e-01\t-0.653213\t1.000000e+00\t0\n"
                 "1 10\t1\t0\t0.777778\t2.222222e-01\t-0.653213\t1.000000e+00\t0\n"},
  };
  for (const auto& c : cases) {
    Layout l;
    l.script_miner(logging_standin(), Layout::Script::own);
    l.write("trans.dat", kOwnItems);
    l.write("labels.txt", c.labels);
    RunResult r = l.run({"-o", "sig.tsv", "1", "1", "1", "labels.txt", "trans.dat", "tmp.out", "0"});
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(read_file(l.work + "/sig.tsv"), c.table) << c.what;
    // Supports 1..8 can reach the threshold; support 9 cannot.
    std::string log = read_file(l.work + "/args.log");
    EXPECT_NE(log.find("\n-f both 1 8 tmp.out trans.dat\n"), std::string::npos) << c.what << ": " << log;
    EXPECT_NE(r.out.find("\nMINIMUM P-VALS (1 PERMUTATIONS)\n2.222222e-01\n" + significant_line(2, "sig.tsv") +
                         "\n\nCODE PROFILING\n"),
              std::string::npos)
        << c.what << ": " << r.out;
    EXPECT_FALSE(fs::exists(l.work + "/tmp.out"));
  }
}

// Where psi is doubled, half of it is the smallest p-value: with N = 4 the
// two itemsets of each data set have p-values 1/2 (one tail each) under
// every permutation, so the threshold is 1/2 and the smaller of the two, at
// least, is listed, though psi at their support is 1.
TEST(PermsigSignificant, SupportsWherePsiIsDoubled) {
  struct Case {
    const char* what;
    std::string trans, labels;
    std::string miner_args;
    std::set<std::string> may_list;  // items of the rows that may be listed
    int support;
  };
  const std::vector<Case> cases = {
      {"even N: support N/2", "1 2\n1 2\n1 3\n1 3\n", "1\n0\n0\n0\n", "-f both 1 3 tmp.out trans.dat",
       {"1 2", "1 3"}, 2},
      {"n = N/2: every support but 0 and N", "1 5\n1 6\n1 7\n1 8\n", "1\n1\n0\n0\n",
       "-f both 1 3 tmp.out trans.dat", {"1 5", "1 6", "1 7", "1 8"}, 1},
  };
  for (const auto& c : cases) {
    Layout l;
    l.script_miner(logging_standin(), Layout::Script::own);
    l.write("trans.dat", c.trans);
    l.write("labels.txt", c.labels);
    RunResult r = l.run({"-o", "sig.tsv", "1", "1", "1", "labels.txt", "trans.dat", "tmp.out", "0"});
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_NE(r.out.find("\t Corrected significance threshold: 5.000000e-01\n"), std::string::npos) << c.what;
    std::string log = read_file(l.work + "/args.log");
    EXPECT_NE(log.find("\n" + c.miner_args + "\n"), std::string::npos) << c.what << ": " << log;
    std::vector<Row> rows = parse_table(read_file(l.work + "/sig.tsv"));
    EXPECT_GE(rows.size(), 1u) << c.what;
    for (const Row& row : rows) {
      std::string items;
      for (uint64_t i : row.items) {
        if (!items.empty()) items += ' ';
        items += std::to_string(i);
      }
      EXPECT_TRUE(c.may_list.count(items)) << c.what << ": " << items;
      EXPECT_EQ(row.support, c.support) << c.what;
      EXPECT_NEAR(row.p_value, 0.5, 1e-6) << c.what;
    }
  }
}

TEST(PermsigSignificant, HeaderOnlyWithoutPermutationsOrThreshold) {
  struct Case {
    const char* what;
    std::string J, alpha;
  };
  const std::vector<Case> cases = {
      // Three equal minima and a = 1: the threshold is 0.
      {"threshold 0", "3", "0.5"},
  };
  for (const auto& c : cases) {
    Layout l;
    l.script_miner(logging_standin(), Layout::Script::own);
    l.write_nine();
    RunResult r = l.run({"-o", "sig.tsv", c.J, c.alpha, "3", "labels.txt", "trans.dat", "tmp.out", "0"});
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_NE(r.out.find("\t Corrected significance threshold: 0.000000e+00\n"), std::string::npos) << c.what;
    EXPECT_EQ(read_file(l.work + "/sig.tsv"), kHeader) << c.what;
    EXPECT_EQ(line_with(r.out, "\t Significant itemsets: "), significant_line(0, "sig.tsv")) << c.what;
    EXPECT_EQ(read_file(l.work + "/args.log").find("-f"), std::string::npos) << c.what << ": the miner ran";
  }
}

// Masks what the listing may change besides its own line: the p-value
// cache grows with the listing's p-values.
std::string without_cache_figures(const std::string& out) {
  const char* grows[] = {"Number of P-values computed", "rows in Hypergeom PDF cache", "rows in P-value cache",
                         "Memory consumption of caches"};
  std::istringstream in(without_times(out));
  std::string line, kept;
  while (std::getline(in, line)) {
    for (const char* g : grows)
      if (line.find(g) != std::string::npos) line = g;
    kept += line + "\n";
  }
  return kept;
}

TEST(PermsigSignificant, OutputWithoutTheOptionIsUnchanged) {
  Layout l;
  l.write_nine();
  for (const char* alpha : {"1", "0.05"}) {
    RunResult plain = l.run("8", alpha, "2", "5");
    RunResult with = l.run({"-o", "sig.tsv", "8", alpha, "2", "labels.txt", "trans.dat", "tmp.out", "5"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(with.status, 0) << with.err;
    EXPECT_EQ(plain.out.find("Significant itemsets"), std::string::npos);
    int64_t k = (int64_t)parse_table(read_file(l.work + "/sig.tsv")).size();
    std::string line = significant_line(k, "sig.tsv") + "\n";
    size_t at = with.out.find(line);
    ASSERT_NE(at, std::string::npos) << with.out;
    std::string rest = with.out.substr(0, at) + with.out.substr(at + line.size());
    EXPECT_EQ(without_cache_figures(rest), without_cache_figures(plain.out)) << alpha;
    // The new line comes right after the line of minima, at the end of the
    // results block.
    const std::string minima = "\nMINIMUM P-VALS (8 PERMUTATIONS)\n";
    size_t m = with.out.find(minima);
    ASSERT_NE(m, std::string::npos);
    EXPECT_EQ(with.out.find('\n', m + minima.size()) + 1, at);
    EXPECT_EQ(with.out.substr(at + line.size(), 16), "\nCODE PROFILING\n");
  }
}

const std::vector<std::string> kSeven = {"1", "0.05", "1", "labels.txt", "trans.dat", "tmp.out", "0"};

// The options `front`, then the seven arguments.
std::vector<std::string> seven_after(std::vector<std::string> front) {
  front.insert(front.end(), kSeven.begin(), kSeven.end());
  return front;
}

// An -o that permsig refuses before it runs.
struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  std::string out, err;  // err: the standard error, the program's path as "<permsig>"
};
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

const OptionCase kOptionRules[] = {
    {"unknown option", seven_after({"-x"}), kUsageLine, "<permsig>: invalid option -- 'x'\n"},
    {"unknown option after -o", seven_after({"-o", "sig.tsv", "-z"}), kUsageLine, "<permsig>: invalid option -- 'z'\n"},
    {"-o without its file", {"-o"}, kUsageLine, "<permsig>: option requires an argument -- 'o'\n"},
    {"-o and six arguments", {"-o", "sig.tsv", "1", "0.05", "1", "labels.txt", "trans.dat", "tmp.out"}, kUsageLine,
     ""},
    {"the labels file", seven_after({"-o", "labels.txt"}), "",
     "Error in function main: the output file labels.txt is an input file\n"},
    {"the transactions file", seven_after({"-o", "trans.dat"}), "",
     "Error in function main: the output file trans.dat is an input file\n"},
    {"a link to the transactions file", seven_after({"-o", "alias.dat"}), "",
     "Error in function main: the output file alias.dat is an input file\n"},
    {"another name of the transactions file", seven_after({"-o", "./trans.dat"}), "",
     "Error in function main: the output file ./trans.dat is an input file\n"},
    {"the temporary file", seven_after({"-o", "tmp.out"}), "",
     "Error in function main: the output file tmp.out is the temporary file\n"},
    {"another name of the temporary file", seven_after({"-o", "./tmp.out"}), "",
     "Error in function main: the output file ./tmp.out is the temporary file\n"},
    {"a file that cannot be created", seven_after({"-o", "nodir/sig.tsv"}), "",
     "Error in function significant_init when opening file nodir/sig.tsv\n"},
};

class PermsigSignificantOption : public ::testing::TestWithParam<OptionCase> {};

TEST_P(PermsigSignificantOption, RefusedAndNothingLeft) {
  const OptionCase& c = GetParam();
  Layout l;
  l.write_nine();
  fs::create_symlink("trans.dat", l.work + "/alias.dat");
  RunResult r = l.run(c.args);
  std::string err = r.err;
  if (err.rfind(l.exe + ":", 0) == 0) err = "<permsig>" + err.substr(l.exe.size());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(err, c.err);
  EXPECT_EQ(read_file(l.work + "/trans.dat"), kTrans9);
  EXPECT_EQ(read_file(l.work + "/labels.txt"), kLabels9);
  for (const char* left : {"sig.tsv", "tmp.out", "nodir"}) EXPECT_FALSE(fs::exists(l.work + "/" + left)) << left << " left";
}

INSTANTIATE_TEST_SUITE_P(Cases, PermsigSignificantOption, ::testing::ValuesIn(kOptionRules), testsupport::CaseName());

TEST(PermsigSignificant, ArgumentsAfterTheOptions) {
  Layout l;
  l.write_nine();
  // A negative sigma_lamp stays positional.
  RunResult r = l.run({"-o", "sig.tsv", "2", "1", "-3", "labels.txt", "trans.dat", "tmp.out", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Load all patterns with support >= 0\n"), std::string::npos);
  EXPECT_NE(r.out.find(significant_line((int64_t)parse_table(read_file(l.work + "/sig.tsv")).size(), "sig.tsv")),
            std::string::npos);
  // The file attached to the option.
  r = l.run({"-oattached.tsv", "2", "1", "1", "labels.txt", "trans.dat", "tmp.out", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(l.work + "/attached.tsv"), read_file(l.work + "/sig.tsv"));
  // Options after the first argument are arguments (so -o after the seven
  // is the usage error); "--" ends the options.
  r = l.run({"2", "1", "1", "labels.txt", "trans.dat", "tmp.out", "0", "-o", "late.tsv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kUsageLine);
  r = l.run({"--", "2", "1", "1", "labels.txt", "trans.dat", "tmp.out", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("Significant itemsets"), std::string::npos);
  EXPECT_FALSE(fs::exists(l.work + "/late.tsv"));
}

// A miner that runs the stand-in, except for the listing's `-f both` run,
// which runs `body` instead ($5 is the output file there).
std::string failing_listing(const std::string& body) {
  return std::string("if [ \"$1\" = -f ]; then\n") + body + "\nelse exec '" + STANDIN_MINER_PATH +
         "' \"$@\"; fi";
}

void expect_failed_run(const RunResult& r, const Layout& l, const std::string& err, const std::string& what) {
  EXPECT_EQ(r.status, 1) << what;
  EXPECT_EQ(r.err, err) << what;
  EXPECT_EQ(r.out.find("RESULTS"), std::string::npos) << what;
  EXPECT_EQ(r.out.find("CODE PROFILING"), std::string::npos) << what;
  EXPECT_EQ(read_file(l.work + "/trans.dat"), kTrans9) << what;
  EXPECT_EQ(read_file(l.work + "/labels.txt"), kLabels9) << what;
}

// 1400 transactions, the first 700 labelled 1: itemsets that follow the
// labels (nearly) have p-values far below the smallest double, printed as
// 0, while their log10 p-values still rank them.
TEST(PermsigSignificant, PvaluesBelowTheSmallestDoubleRankByTheirLogarithms) {
  const int Nt = 1400;
  std::string trans, labels;
  for (int t = 0; t < Nt; t++) {
    std::vector<int> items;
    if (t < 700) items.push_back(1);           // {1}: x 700, all positive
    if (t >= 700) items.push_back(2);          // {2}: x 700, none positive
    if (t < 690) items.push_back(3);           // {1 3}: x 690, all positive
    if (t < 680 || (t >= 700 && t < 710)) items.push_back(4);  // {4}: x 690, 680 positive
    if (t < 350 || (t >= 700 && t < 1050)) items.push_back(5);  // {5}: x 700, half positive
    for (size_t k = 0; k < items.size(); k++) {
      if (k) trans += ' ';
      trans += std::to_string(items[k]);
    }
    trans += "\n";
    labels += t < 700 ? "1\n" : "0\n";
  }
  Layout l;
  l.write("trans.dat", trans);
  l.write("labels.txt", labels);
  RunResult r = l.run({"-o", "sig.tsv", "20", "0.05", "1", "labels.txt", "trans.dat", "tmp.out", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Row> rows = parse_table(read_file(l.work + "/sig.tsv"));
  const std::vector<double> mins = printed_minima(r.out);
  const double fwer = printed_fwer(r.out);
  int zeros = 0;
  for (size_t i = 0; i < rows.size(); i++) {
    const Row& row = rows[i];
    SCOPED_TRACE("row " + std::to_string(i));
    expect_derived_columns(row, exact_pvalue(Nt, 700, row.support, row.label1), mins, fwer, Nt, 700);
    if (row.p_value != 0) continue;
    zeros++;
    EXPECT_LT(row.log10_p, -307.6) << "a p-value of 0 lies below the smallest double";
    if (i == 0) continue;
    // Among p-values of 0: ascending log10 p-value, then decreasing
    // support, then items.
    const Row& prev = rows[i - 1];
    EXPECT_TRUE(prev.log10_p < row.log10_p ||
                (prev.log10_p == row.log10_p &&
                 (prev.support > row.support ||
                  (prev.support == row.support && items_before(prev.items, row.items)))));
  }
  EXPECT_GE(zeros, 5);
  // The most extreme first, {1} and {2} (the same table mirrored), then {1 3}.
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0].items, (std::vector<uint64_t>{1}));
  EXPECT_EQ(rows[1].items, (std::vector<uint64_t>{2}));
  EXPECT_EQ(rows[2].items, (std::vector<uint64_t>{1, 3}));
  EXPECT_EQ(rows[0].log10_p, rows[1].log10_p);
  EXPECT_EQ(rows[0].enriched, 1);
  EXPECT_EQ(rows[1].enriched, 0);
}

// An itemset and the complement of its transactions make one table, read
// from its two sides: 553 of 600 positives in 558 transactions, and 47 in
// the other 842. Their p-values are equal (both 0 as doubles) and their
// logarithms differ in the last bits only, so they tie as printed and the
// larger support comes first.
TEST(PermsigSignificant, MirroredTablesBelowTheSmallestDoubleGoBySupport) {
  std::string trans, labels;
  for (int t = 0; t < 1400; t++) {
    trans += t < 553 || (t >= 600 && t < 605) ? "7\n" : "8\n";
    labels += t < 600 ? "1\n" : "0\n";
  }
  Layout l;
  l.write("trans.dat", trans);
  l.write("labels.txt", labels);
  RunResult r = l.run({"-o", "sig.tsv", "20", "0.05", "1", "labels.txt", "trans.dat", "tmp.out", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(l.work + "/sig.tsv"),
            kHeader +
                "8\t842\t47\t360.857\t0.000000e+00\t-324.394491\t0.000000e+00\t0\n"
                "7\t558\t553\t239.143\t0.000000e+00\t-324.394491\t0.000000e+00\t1\n");
}

// A run with -o that fails: its table goes, whether a file was there before
// or not.
struct FailedRunCase {
  const char* name;
  std::string miner;  // script body
  std::string err;
};
void PrintTo(const FailedRunCase& c, std::ostream* os) { *os << c.name; }

const std::string kListingMinerFailed =
    "Error in function list_significant: the miner ../permsig_brindle_cache/fim_closed failed\n";
const FailedRunCase kFailedRuns[] = {
    {"listing miner exits non-zero", failing_listing("exit 3"), kListingMinerFailed},
    {"listing miner killed by a signal", failing_listing("kill -9 $$"), kListingMinerFailed},
    {"listing miner writes no file", failing_listing("exit 0"),
     "Error in function list_significant: the miner ../permsig_brindle_cache/fim_closed did not write its "
     "output file tmp.out\n"},
    {"listing miner writes the tids format", failing_listing("printf '0,1,4\\n' > \"$5\""),
     "Error in function read_significant while reading the file tmp.out\n"},
    {"the search's miner fails", "exit 1",
     "Error in function load_patterns_first: the miner ../permsig_brindle_cache/fim_closed failed\n"},
};

class PermsigSignificantFailedRun : public ::testing::TestWithParam<FailedRunCase> {};

TEST_P(PermsigSignificantFailedRun, LeavesNoTable) {
  const FailedRunCase& c = GetParam();
  for (bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "over an earlier table" : "no file before");
    Layout l;
    l.script_miner(c.miner, Layout::Script::own);
    l.write_nine();
    if (existed) l.write("sig.tsv", "an earlier table\n");
    RunResult r = l.run({"-o", "sig.tsv", "3", "1", "3", "labels.txt", "trans.dat", "tmp.out", "0"});
    expect_failed_run(r, l, c.err, c.name);
    EXPECT_FALSE(fs::exists(l.work + "/sig.tsv"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PermsigSignificantFailedRun, ::testing::ValuesIn(kFailedRuns),
                         testsupport::CaseName());

TEST(PermsigSignificant, FailedRunRemovesOnlyTheFileItCreated) {
  // The search's miner puts another file at the table's path: it stays.
  Layout l;
  l.script_miner("if [ \"$1\" = -f ]; then exit 3; fi\n"
                 "printf 'not permsig\\n' > other.tsv && mv other.tsv sig.tsv\n"
                 "exec '" + std::string(STANDIN_MINER_PATH) + "' \"$@\"",
                 Layout::Script::own);
  l.write_nine();
  RunResult r = l.run({"-o", "sig.tsv", "3", "1", "3", "labels.txt", "trans.dat", "tmp.out", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(l.work + "/sig.tsv"), "not permsig\n");

  // Through a link: the link stays, the file it names is emptied.
  Layout k;
  k.script_miner(failing_listing("exit 3"), Layout::Script::own);
  k.write_nine();
  k.write("target.tsv", "an earlier table\n");
  fs::create_symlink("target.tsv", k.work + "/sig.tsv");
  r = k.run({"-o", "sig.tsv", "3", "1", "3", "labels.txt", "trans.dat", "tmp.out", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(fs::is_symlink(k.work + "/sig.tsv"));
  EXPECT_EQ(read_file(k.work + "/target.tsv"), "");
}

TEST(PermsigSignificant, FailedWriteIsAnError) {
  Layout l;
  l.write_nine();
  RunResult r = l.run({"-o", "/dev/full", "3", "1", "3", "labels.txt", "trans.dat", "tmp.out", "0"});
  expect_failed_run(r, l, "Error in function write_significant while writing the file /dev/full\n", "/dev/full");
  struct stat st;
  EXPECT_TRUE(stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode)) << "a device is never removed";
}

// The lines of the listing's miner run are read strictly. With these data,
// J = 3 and alpha = 1 the threshold is 0.119 and supports 3 to 6 qualify.
const std::string kValidListing =
    "5 (4)\t0,2,3,5\n"                         // p = 0.357: not listed
    "18446744073709551615 (4)\t0,1,4,6\n"      // all four positives: p = 1/126
    "0 7 (3)\t0,1,4\n"                         // p = 1/21
    "(4)\t6,4,1,0\n";                          // the empty itemset; indices in any order

TEST(PermsigSignificant, MinerLinesOfTheListingAreRead) {
  Layout ok;
  ok.script_miner(failing_listing("printf '" + kValidListing + "' > \"$5\""), Layout::Script::own);
  ok.write_nine();
  RunResult r = ok.run({"-o", "sig.tsv", "3", "1", "3", "labels.txt", "trans.dat", "tmp.out", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\t Corrected significance threshold: 1.190476e-01\n"), std::string::npos);
  EXPECT_EQ(read_file(ok.work + "/sig.tsv"), kHeader +
                                                 "\t4\t4\t1.77778\t7.936508e-03\t-2.100371\t0.000000e+00\t1\n"
                                                 "18446744073709551615\t4\t4\t1.77778\t7.936508e-03\t-2.100371\t0.000000e+00\t1\n"
                                                 "0 7\t3\t3\t1.33333\t4.761905e-02\t-1.322219\t0.000000e+00\t1\n");
}

// A line that the listing's reader must refuse, after the valid ones.
struct ListingLineCase {
  const char* name;
  std::string line;
};
void PrintTo(const ListingLineCase& c, std::ostream* os) { *os << c.name; }

const ListingLineCase kBadListingLines[] = {
    {"item beyond 64 bits", "18446744073709551616 (4)\\t0,1,4,6\\n"},
    {"items not ascending", "7 0 (3)\\t0,1,4\\n"},
    {"repeated item", "7 7 (3)\\t0,1,4\\n"},
    {"two blanks", "0  7 (3)\\t0,1,4\\n"},
    {"no blank before the support", "0 7(3)\\t0,1,4\\n"},
    {"no support", "0 7 \\t0,1,4\\n"},
    {"empty support", "()\\t0,1,4\\n"},
    {"signed support", "(+3)\\t0,1,4\\n"},
    {"blank instead of the tab", "(3) 0,1,4\\n"},
    {"fewer indices than the support", "(4)\\t0,1,4\\n"},
    {"more indices than the support", "(3)\\t0,1,4,6\\n"},
    {"repeated index", "(4)\\t0,1,1,4\\n"},
    {"index not below N", "(4)\\t0,1,4,9\\n"},
    {"empty index", "(4)\\t0,,1,4\\n"},
    {"comma after the last index", "(3)\\t0,1,4,\\n"},
    {"carriage return", "(3)\\t0,1,4\\r\\n"},
    {"support below the range", "(2)\\t0,1\\n"},
    {"support above the range", "(7)\\t0,1,2,3,4,5,6\\n"},
    {"empty line", "\\n"},
    {"indices only", "0,1,4\\n"},
    {"last line without its line end", "(3)\\t0,1,4"},
};

class PermsigListingLine : public ::testing::TestWithParam<ListingLineCase> {};

TEST_P(PermsigListingLine, IsRefused) {
  const ListingLineCase& c = GetParam();
  Layout l;
  l.script_miner(failing_listing("printf '" + kValidListing + c.line + "' > \"$5\""), Layout::Script::own);
  l.write_nine();
  RunResult r = l.run({"-o", "sig.tsv", "3", "1", "3", "labels.txt", "trans.dat", "tmp.out", "0"});
  expect_failed_run(r, l, "Error in function read_significant while reading the file tmp.out\n", c.name);
  EXPECT_FALSE(fs::exists(l.work + "/sig.tsv"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PermsigListingLine, ::testing::ValuesIn(kBadListingLines), testsupport::CaseName());

}  // namespace
