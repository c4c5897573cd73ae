// setaudit against the straightforward version of the comparison
// (setaudit_naive: std::regex, std::getline, std::unordered_map, std::cout)
// on a few hundred small random pairs of collections, plain and JSON, in
// both report layouts. Report, standard error and status must be identical
// to the byte but for the date; a failure prints the first pair that differs.
//
// The pairs are built to reach every rule: frequencies equal to theta and to
// lb, errors of exactly eps / 2, keys listed twice, unsorted lines that end a
// block early or rise above the line before them (the warning about the
// normal form), blocks that end before an itemset below lb (the warning
// about that), lb 0, false negatives, acceptable and non-acceptable false
// positives, and pairs in which nothing matches (the statistics are not
// numbers).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

using testsupport::run_program;

const std::string kExe = SETAUDIT_PATH;
const std::string kNaive = SETAUDIT_NAIVE_PATH;

struct Line {
  std::string key;  // normalised: "1_2", "*" for the empty itemset
  unsigned support;
};

struct Pair {
  bool json_gt = false, json_ap = false;
  std::string gt, ap;
};

// A key of up to four distinct ascending items out of eight, so that the two
// collections share many keys; now and then the empty itemset.
std::string random_key(std::mt19937& rng) {
  if (rng() % 40 == 0) return "*";
  std::vector<int> items;
  const int n = 1 + static_cast<int>(rng() % 4);
  while (static_cast<int>(items.size()) < n) {
    const int item = static_cast<int>(rng() % 8);
    if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
  }
  std::sort(items.begin(), items.end());
  std::string key;
  for (const int item : items) key += (key.empty() ? "" : "_") + std::to_string(item);
  return key;
}

// An itemset line in either form; `last` leaves out the JSON comma.
std::string itemset_line(const Line& l, bool json, bool last) {
  if (json) return "  \"" + l.key + "\": " + std::to_string(l.support) + (last ? "\n" : ",\n");
  std::string items = l.key == "*" ? "" : l.key + " ";
  std::replace(items.begin(), items.end(), '_', ' ');
  return items + "(" + std::to_string(l.support) + ")\n";
}

// The size line, the block and what follows it (lines of the block that
// stand after a line of another kind are never read).
std::string collection_body(unsigned size, const std::vector<Line>& block, bool json,
                            std::mt19937& rng) {
  std::string s = itemset_line({"*", size}, json, block.empty());
  for (size_t i = 0; i < block.size(); ++i) s += itemset_line(block[i], json, i + 1 == block.size());
  if (rng() % 3 == 0) {
    s += json ? "}\n" : "# end of the itemsets\n";
    s += itemset_line({random_key(rng), size}, json, true);
  } else if (json) {
    s += "}\n";
  }
  return s;
}

// Sorted by decreasing support (equal supports in any order), then now and
// then one line moved out of place and one line given twice.
void shuffle_into_block(std::vector<Line>& lines, std::mt19937& rng) {
  std::shuffle(lines.begin(), lines.end(), rng);
  std::stable_sort(lines.begin(), lines.end(),
                   [](const Line& a, const Line& b) { return a.support > b.support; });
  if (lines.size() > 2 && rng() % 6 == 0)
    std::swap(lines[rng() % lines.size()], lines[rng() % lines.size()]);
  if (!lines.empty() && rng() % 4 == 0) {
    const size_t at = rng() % lines.size();
    const Line twice = lines[at];
    lines.insert(lines.begin() + static_cast<long>(at), twice);
  }
}

Pair random_pair(std::mt19937& rng) {
  // Sizes and parameters whose products are often whole supports, so that
  // frequencies fall on theta, on lb and at eps / 2 from each other.
  static const unsigned kSizes[] = {4, 10, 20, 40};
  static const char* const kThetas[] = {"0.1", "0.2", "0.25", "0.3", "0.5", "1"};
  static const char* const kEpsilons[] = {"0.05", "0.1", "0.15", "0.2", "0.25", "0.5"};
  Pair p;
  p.json_gt = rng() % 2;
  p.json_ap = rng() % 2;
  const unsigned gsz = kSizes[rng() % 4], asz = kSizes[rng() % 4];
  const std::string theta = kThetas[rng() % 6], eps = kEpsilons[rng() % 6];

  // The ground truth: distinct keys with random supports; the approximation
  // keeps most of them with a support near the true frequency, misses some
  // and adds others.
  std::vector<Line> gt, ap;
  const int n = static_cast<int>(rng() % 16);
  for (int i = 0; i < n; ++i) {
    const std::string key = random_key(rng);
    if (std::any_of(gt.begin(), gt.end(), [&](const Line& l) { return l.key == key; }))
      continue;
    gt.push_back({key, static_cast<unsigned>(rng() % (gsz + 1))});
    if (rng() % 5 == 0) continue;  // missed by the approximation
    const double freq = static_cast<double>(gt.back().support) / gsz;
    const int noise = static_cast<int>(rng() % 5) - 2;
    const int s = static_cast<int>(freq * asz + 0.5) + noise;
    ap.push_back({key, static_cast<unsigned>(std::clamp(s, 0, static_cast<int>(asz)))});
  }
  if (rng() % 3 == 0)
    for (int extra = 1 + static_cast<int>(rng() % 3); extra > 0; --extra)
      ap.push_back({random_key(rng), static_cast<unsigned>(rng() % (asz + 1))});
  shuffle_into_block(gt, rng);
  shuffle_into_block(ap, rng);
  // setaudit refuses an approximation with nothing at or above lb (the
  // reference has no such check): the first itemset reaches every lb. Most
  // often it is the ground truth's most frequent one.
  const bool first_of_gt = !gt.empty() && rng() % 4 != 0;
  ap.insert(ap.begin(), Line{first_of_gt ? gt.front().key : random_key(rng), asz});

  if (p.json_gt) p.gt = "{\n";
  else if (rng() % 2) p.gt = "# size: " + std::to_string(gt.size() + 1) + "\n";
  p.gt += collection_body(gsz, gt, p.json_gt, rng);

  const std::string indent = p.json_ap ? "  " : "", comma = p.json_ap ? "," : "";
  if (p.json_ap) p.ap = "{\n";
  // An epsilon line before the theta line is not seen.
  if (rng() % 4 == 0) p.ap += indent + "eps: 0.9" + comma + "\n";
  p.ap += indent + "minimum_frequency: " + theta + comma + "\n";
  if (rng() % 2) p.ap += indent + "\"sample\": \"yes\"" + comma + "\n";
  p.ap += indent + "eps: " + eps + comma + "\n";
  p.ap += collection_body(asz, ap, p.json_ap, rng);
  return p;
}

// The output with the value of its date line replaced by a placeholder.
std::string mask_date(std::string out) {
  for (const std::string tag : {"\ndate: ", "\n\t\"date\": "}) {
    const size_t at = out.find(tag);
    if (at == std::string::npos) continue;
    const size_t from = at + tag.size(), to = out.find('\n', from);
    out.replace(from, to - from, "@DATE@");
  }
  return out;
}

std::string describe(const Pair& p, const std::vector<std::string>& args) {
  std::string s = "setaudit";
  for (const auto& a : args) s += " " + a;
  return s + "\n--- gt\n" + p.gt + "--- ap\n" + p.ap + "---";
}

// The value of the line "`key`: value" of a plain report.
std::string field(const std::string& out, const std::string& key) {
  const size_t at = out.find("\n" + key + ": ");
  if (at == std::string::npos) return "";
  const size_t from = at + key.size() + 3;
  return out.substr(from, out.find('\n', from) - from);
}

// What the generated pairs covered, counted from setaudit's plain reports.
struct Coverage {
  int runs = 0, warning = 0, unordered = 0, fn = 0, fp = 0, nafp = 0, no_match = 0,
      lb_zero = 0;
  void add(const testsupport::RunResult& r) {
    ++runs;
    warning += r.err.find("Warning: reached the end") != std::string::npos;
    unordered += r.err.find("not in normal form") != std::string::npos;
    fn += field(r.out, "fn") != "0";
    fp += field(r.out, "fp") != "0";
    nafp += field(r.out, "nafp") != "0";
    no_match += field(r.out, "err_avg").find("nan") != std::string::npos;
    lb_zero += field(r.out, "lb") == "0";
  }
};

// 300 pairs in all, in shards that run as separate tests.
constexpr int kShards = 6;
constexpr int kPairsPerShard = 50;

class NaiveDifferential : public ::testing::TestWithParam<int> {};

TEST_P(NaiveDifferential, ReportsAreIdentical) {
  std::mt19937 rng(7000 + GetParam());
  const std::string dir = testsupport::make_temp_dir();
  Coverage seen;
  for (int i = 0; i < kPairsPerShard; ++i) {
    const Pair p = random_pair(rng);
    testsupport::write_file(dir + "/gt", p.gt);
    testsupport::write_file(dir + "/ap", p.ap);
    for (const bool json_out : {false, true}) {
      std::vector<std::string> args;
      if (p.json_ap) args.push_back("-j");
      if (p.json_gt) args.push_back("-J");
      if (json_out) args.push_back("-o");
      args.push_back("gt");
      args.push_back("ap");
      const auto got = run_program(kExe, args, "", dir, "setaudit");
      const auto want = run_program(kNaive, args, "", dir, "setaudit");
      ASSERT_EQ(got.status, 0) << got.err << "\n" << describe(p, args);
      ASSERT_EQ(mask_date(got.out), mask_date(want.out)) << describe(p, args);
      ASSERT_EQ(got.err, want.err) << describe(p, args);
      ASSERT_EQ(got.status, want.status) << describe(p, args);
      if (!json_out) seen.add(got);
    }
  }
  // The generator must reach every outcome, in each shard.
  for (const int n : {seen.warning, seen.unordered, seen.fn, seen.fp, seen.nafp, seen.no_match,
                      seen.lb_zero}) {
    EXPECT_GT(n, 0);
    EXPECT_LT(n, seen.runs);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, NaiveDifferential, ::testing::Range(0, kShards));

}  // namespace
