// The two report layouts, built from known values: the shared head, how the
// "err_3q" line ends, and the lists in every combination.
#include "report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "json_parser.h"

namespace {

using setaudit::ReportData;

// Both lists stay empty and are filled by the tests that need them. The values are chosen to show
// the rounding to six digits: lb 0.19999999999999998 must print as 0.2 and 1.0 / 30 as 0.0333333.
ReportData sample() {
  ReportData d;
  d.starttime = 1700000000;
  d.groundtruth = "gt.txt";
  d.approximation = "ap.txt";
  d.theta = 0.3;
  d.eps = 0.1;
  d.lb = 0.19999999999999998;
  d.orig = 5;
  d.tp = 4;
  d.fp = 1;
  d.possfp = 4;
  d.nafp = 0;
  d.fpfrac = 0.25;
  d.wrongeps = 1;
  // In the order of the report's lines: average, deviation, minimum, maximum, median, first and
  // third quartile.
  d.err = {0.03, 0.04, 0, 0.1, 1.0 / 30, 1e-05, 0.05};
  return d;
}

std::string render(const ReportData& d, bool json) {
  setaudit::ReportSink sink(-1);
  setaudit::write_report(d, json, sink);
  EXPECT_TRUE(sink.finish());
  return sink.text();
}

// The expected text up to "err_3q", without a line end, since that depends on the lists. The date
// comes from the library's own function, so the comparison holds in any time zone; the other
// values are those of sample() written out, and must change with it.
std::string plain_head(const ReportData& d) {
  return "## Compare FIs\n\ndate: " + setaudit::local_time_text(d.starttime) +
         "\ngroundtruth: gt.txt\napproximation: ap.txt\ntheta: 0.3\n"
         "epsilon: 0.1\nlb: 0.2\norig: 5\ntp: 4\nfn: " +
         std::to_string(d.fns.size()) + "\nfp: 1\npossfp: 4\nnafp: " +
         std::to_string(d.nafp) +
         "\nfpfrac: 0.25\nwrongeps: 1\nerr_avg: 0.03\nerr_stdev: 0.04\n"
         "err_min: 0\nerr_max: 0.1\nerr_med: 0.0333333\nerr_1q: 1e-05\n"
         "err_3q: 0.05";
}

std::string json_head(const ReportData& d) {
  return "{\n\t\"date\": \"" + setaudit::local_time_text(d.starttime) +
         "\",\n\t\"groundtruth\": \"gt.txt\",\n\t\"approximation\": \"ap.txt\",\n"
         "\t\"theta\": 0.3,\n\t\"epsilon\": 0.1,\n\t\"lb\": 0.2,\n\t\"orig\": 5,\n"
         "\t\"tp\": 4,\n\t\"fn\": " +
         std::to_string(d.fns.size()) + ",\n\t\"fp\": 1,\n\t\"possfp\": 4,\n" +
         "\t\"nafp\": " + std::to_string(d.nafp) +
         ",\n\t\"fpfrac\": 0.25,\n\t\"wrongeps\": 1,\n\t\"err_avg\": 0.03,\n"
         "\t\"err_stdev\": 0.04,\n\t\"err_min\": 0,\n\t\"err_max\": 0.1,\n"
         "\t\"err_med\": 0.0333333,\n\t\"err_1q\": 1e-05,\n\t\"err_3q\": 0.05";
}

TEST(Report, LayoutsForEveryCombinationOfLists) {
  using List = std::vector<std::pair<std::string_view, double>>;
  const List two_fns = {{"1_2", 0.4}, {"3_5_8", 0.0125}};
  const List one_nafp = {{"7", 1.0 / 3}};
  struct Case {
    const char* name;
    List fns, nafps;
    const char* plain_tail;
    // Starts right after the "err_3q" value, so it also fixes the comma that must stand there only
    // when a list follows.
    const char* json_tail;
  } cases[] = {
      {"no lists", {}, {}, "\n", "\n}\n"},
      {"false negatives only", two_fns, {},
       "\n\n### False Negatives\n\n1_2(0.4)\n3_5_8(0.0125)\n",
       ",\n\t\"fns\": {\n\t\t\"1_2\": 0.4,\n\t\t\"3_5_8\": 0.0125\n\t}\n}\n"},
      {"non-acceptable false positives only", {}, one_nafp,
       "\n\n### Non-acceptable False Positives\n\n7(0.333333)\n",
       ",\n\t\"nafps\": {\n\t\t\"7\": 0.333333\n\t}\n}\n"},
      {"both lists", two_fns, one_nafp,
       "\n\n### False Negatives\n\n1_2(0.4)\n3_5_8(0.0125)\n\n"
       "### Non-acceptable False Positives\n\n7(0.333333)\n",
       ",\n\t\"fns\": {\n\t\t\"1_2\": 0.4,\n\t\t\"3_5_8\": 0.0125\n\t},\n"
       "\t\"nafps\": {\n\t\t\"7\": 0.333333\n\t}\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportData d = sample();
    d.fns = c.fns;
    d.nafps = c.nafps;
    // `nafp` is a field of its own and doesn't follow from the list, while the expected "fn" count
    // is taken from the size of `fns`.
    d.nafp = c.nafps.size();
    EXPECT_EQ(render(d, false), plain_head(d) + c.plain_tail);
    const std::string json = render(d, true);
    EXPECT_EQ(json, json_head(d) + c.json_tail);
    // Parsing checks the syntax independently of the expected string, which could itself hold a
    // misplaced comma.
    jsontest::Value v;
    std::string err;
    EXPECT_TRUE(jsontest::parse(json, v, err)) << err;
  }
}

TEST(Report, NotANumberIsNullInJsonAndStreamTextInPlain) {
  // volatile makes the division happen at run time. The sign of the resulting NaN can differ
  // between platforms, so the expected text is taken from a stream and not written as a literal.
  volatile double zero = 0;
  const double nan = zero / zero;
  ReportData d = sample();
  d.fpfrac = nan;
  d.err = {nan, nan, nan, nan, nan, nan, nan};
  d.theta = std::numeric_limits<double>::infinity();
  std::ostringstream os;
  os << nan;
  const std::string plain = render(d, false);
  EXPECT_NE(plain.find("\nfpfrac: " + os.str() + "\n"), std::string::npos);
  // sample() has no lists, so a line end follows the last statistic directly.
  EXPECT_NE(plain.find("\nerr_3q: " + os.str() + "\n"), std::string::npos);
  const std::string json = render(d, true);
  jsontest::Value v;
  std::string err;
  ASSERT_TRUE(jsontest::parse(json, v, err)) << err << "\n" << json;
  for (const char* k : {"theta", "fpfrac", "err_avg", "err_stdev", "err_min",
                        "err_max", "err_med", "err_1q", "err_3q"}) {
    // Must stop the test on a missing key, because the next line dereferences the result.
    ASSERT_NE(v.get(k), nullptr) << k;
    EXPECT_EQ(v.get(k)->kind, jsontest::Value::kNull) << k;
  }
}

TEST(Report, PathsEscapedInJsonOnly) {
  ReportData d = sample();
  // Holds a quote, a backslash and a line end, each of which needs an escape in JSON. The plain
  // report writes them as they are, so there the path spans two lines.
  const std::string gt = "dir \"x\"\\gt\n.txt";
  d.groundtruth = gt;
  const std::string plain = render(d, false);
  EXPECT_NE(plain.find("\ngroundtruth: " + gt + "\n"), std::string::npos);
  const std::string json = render(d, true);
  EXPECT_NE(json.find("\t\"groundtruth\": \"dir \\\"x\\\"\\\\gt\\n.txt\",\n"),
            std::string::npos);
  jsontest::Value v;
  std::string err;
  ASSERT_TRUE(jsontest::parse(json, v, err)) << err;
  // Reading the value back shows that the escapes restore the exact path.
  EXPECT_EQ(v.get("groundtruth")->text, gt);
}

TEST(Report, DateIsLocalTimeInIsoForm) {
  const std::string t = setaudit::local_time_text(1700000000);
  // Only the layout is checked, as the digits depend on the time zone: ten characters of date, a
  // blank and eight of time make 19.
  ASSERT_EQ(t.size(), 19u);
  for (size_t i : {4u, 7u}) EXPECT_EQ(t[i], '-');
  EXPECT_EQ(t[10], ' ');
  for (size_t i : {13u, 16u}) EXPECT_EQ(t[i], ':');
}

}  // namespace
