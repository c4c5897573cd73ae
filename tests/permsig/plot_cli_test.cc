// permsig -p FILE.svg: the picture of the minimum p-values is written at the
// end of a run, the report gains one line, and a failed run leaves none.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_util.h"
#include "test_text.h"
#include "xml_check.h"

using namespace permsig_cli;

namespace {

const std::vector<std::string> kArgs = {"40", "0.5", "1", "labels.txt", "trans.dat", "tmp.out", "0"};

std::vector<std::string> with(std::vector<std::string> options) {
  options.insert(options.end(), kArgs.begin(), kArgs.end());
  return options;
}

TEST(PermsigPlot, DrawsTheMinimaAndAddsOneLine) {
  Layout l;
  l.write_nine();
  RunResult plain = l.run(kArgs);
  ASSERT_EQ(plain.status, 0) << plain.err;
  RunResult drawn = l.run(with({"-p", "null.svg"}));
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  // The report is the same but for the closing line of the results block.
  std::string expected = without_times(plain.out);
  expected.insert(expected.find("\n\nCODE PROFILING\n") + 1, "\t Minimum p-values drawn in null.svg\n");
  EXPECT_EQ(without_times(drawn.out), expected);
  xmltest::Element root;
  std::string error;
  ASSERT_TRUE(xmltest::parse(read_file(l.work + "/null.svg"), root, error)) << error;
  EXPECT_EQ(root.name, "svg");
  EXPECT_FALSE(xmltest::by_class(root, "threshold").empty());
  EXPECT_TRUE(xmltest::by_class(root, "sigframe").empty()) << "no itemset panel without -o";
  // The same bytes again; with -o the significant itemsets get a panel of
  // their own below, and the null panel stays as it is without -o.
  std::string first = read_file(l.work + "/null.svg");
  ASSERT_EQ(l.run(with({"-p", "null.svg"})).status, 0);
  EXPECT_EQ(read_file(l.work + "/null.svg"), first);
  const std::vector<std::string> at_alpha_1 = {"40", "1", "1", "labels.txt", "trans.dat", "tmp.out", "0"};
  std::vector<std::string> args = at_alpha_1;
  args.insert(args.begin(), {"-p", "null.svg"});
  ASSERT_EQ(l.run(args).status, 0);
  const std::string alone = read_file(l.work + "/null.svg");
  args.insert(args.begin(), {"-o", "sig.tsv"});
  RunResult listed = l.run(args);
  ASSERT_EQ(listed.status, 0) << listed.err;
  const std::string both = read_file(l.work + "/null.svg");
  ASSERT_TRUE(xmltest::parse(both, root, error)) << error;
  long long k = -1;
  ASSERT_EQ(sscanf(line_with(listed.out, "\t Significant itemsets: ").c_str(), "\t Significant itemsets: %lld", &k), 1);
  EXPECT_GT(k, 0) << "the fixture lists some at alpha 1";
  const size_t panel = both.find("<text class=\"sigtitle\"");
  ASSERT_NE(panel, std::string::npos);
  const size_t body = alone.find("<text"), closing = alone.rfind("</svg>");
  EXPECT_EQ(both.substr(both.find("<text"), panel - both.find("<text")), alone.substr(body, closing - body));
  // Every row a dot, at most one per pixel and colour; the count in the
  // legend.
  size_t dots_drawn = 0;
  for (const char* cls : {"sigenriched", "sigdepleted"})
    for (const auto* e : xmltest::by_class(root, cls)) {
      std::set<std::string> spots;
      std::istringstream d(*e->attr("d"));
      std::string spot;
      while (std::getline(d, spot, 'M')) {
        if (!spot.empty()) {
          EXPECT_TRUE(spots.insert(spot).second) << spot;
        }
      }
      dots_drawn += spots.size();
    }
  EXPECT_GE(dots_drawn, 1u);
  EXPECT_LE(dots_drawn, (size_t)k);
  std::vector<std::string> legend;
  for (const auto* e : xmltest::by_class(root, "siglegend")) legend.push_back(e->text);
  ASSERT_FALSE(legend.empty());
  EXPECT_EQ(legend.back(), "significant itemsets: " + std::to_string(k));
}

// A picture file that permsig refuses before it runs.
struct RefusedPathCase {
  const char* name;
  std::vector<std::string> options;
  std::string err;
};
void PrintTo(const RefusedPathCase& c, std::ostream* os) { *os << c.name; }

const RefusedPathCase kRefusedPaths[] = {
    {"a missing folder", {"-p", "no/such/null.svg"}, "Error in function main when opening file no/such/null.svg\n"},
    {"an input file", {"-p", "trans.dat"}, "Error in function main: the picture file trans.dat is an input file\n"},
    {"the table of -o", {"-o", "sig.tsv", "-p", "sig.tsv"},
     "Error in function main: the picture file sig.tsv is another output file\n"},
};

class PermsigPlotPath : public ::testing::TestWithParam<RefusedPathCase> {};

TEST_P(PermsigPlotPath, RefusedBeforeAnyOutput) {
  const RefusedPathCase& c = GetParam();
  Layout l;
  l.write_nine();
  expect_refused(l.run(with(c.options)), l, c.err);
  EXPECT_EQ(read_file(l.work + "/trans.dat"), kTrans9);
}

INSTANTIATE_TEST_SUITE_P(Cases, PermsigPlotPath, ::testing::ValuesIn(kRefusedPaths), testsupport::CaseName());

// A miner that fails: the picture created at the start is removed.
TEST(PermsigPlot, AFailedRunLeavesNoPicture) {
  Layout l;
  l.write_nine();
  l.script_miner("exit 3");
  RunResult r = l.run(with({"-p", "null.svg"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(l.work + "/null.svg"));
}

}  // namespace
