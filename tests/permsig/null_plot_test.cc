// The null-distribution picture: well-formed SVG on a log10 axis whose
// range follows the smallest minimum or threshold (never the itemsets), the
// threshold line at the log10 mapping of the threshold, the alpha line at
// alpha on the ECDF's axis, the ECDF's steps at the minima, p-values of 0
// at the axis minimum with a note, the itemset panel's dots where their
// support and -log10 p-value put them (one per pixel and colour), and the
// same bytes for the same numbers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "null_plot.h"
#include "run_program.h"
#include "xml_check.h"

using namespace permsig;

namespace {

struct Picture {
  std::string text;
  xmltest::Element root;
  double left = 0, top = 0, width = 0, height = 0;
  int lo = 0;  // the axis minimum, 10^lo, from the first tick label
  double x_of(double p) const {
    const double e = p > 0 ? std::log10(p) : lo;
    return left + (e - lo) / -lo * width;
  }
  double y_of(double f) const { return top + (1 - f) * height; }
  std::vector<const xmltest::Element*> all(const char* cls) const {
    return xmltest::by_class(root, cls);
  }
  std::vector<std::string> texts(const char* cls) const {
    std::vector<std::string> out;
    for (const auto* e : all(cls)) out.push_back(e->text);
    return out;
  }
};

Picture draw(const std::vector<double>& mins, double alpha, double threshold,
             const std::vector<ItemsetPoint>* sig, int N = 61, int n = 26) {
  Picture p;
  p.text = null_plot_svg(mins.data(), static_cast<int>(mins.size()), N, n, alpha, threshold, sig);
  std::string error;
  EXPECT_TRUE(xmltest::parse(p.text, p.root, error)) << error;
  const auto frame = p.all("frame");
  EXPECT_EQ(frame.size(), 1u);
  const auto labels = p.texts("xticklabel");
  EXPECT_GE(labels.size(), 2u);
  if (frame.empty() || labels.size() < 2) return p;
  p.left = frame[0]->number("x");
  p.top = frame[0]->number("y");
  p.width = frame[0]->number("width");
  p.height = frame[0]->number("height");
  EXPECT_EQ(labels.front().rfind("1e", 0), 0u) << labels.front();
  p.lo = std::stoi(labels.front().substr(2));
  EXPECT_EQ(labels.back(), "1");
  return p;
}

// The ECDF's points as (x, y) pairs.
std::vector<std::pair<double, double>> ecdf_points(const Picture& p) {
  std::vector<std::pair<double, double>> out;
  const auto lines = p.all("ecdf");
  EXPECT_EQ(lines.size(), 1u);
  if (lines.empty()) return out;
  std::istringstream in(*lines[0]->attr("points"));
  double x, y;
  char comma;
  while (in >> x >> comma >> y) out.emplace_back(x, y);
  return out;
}

// The ECDF must step from i/J to k/J at the x of each distinct minimum
// (k minima at or below it), and be flat in between.
void expect_staircase(const Picture& p, const std::vector<double>& mins) {
  const auto pts = ecdf_points(p);
  const int J = static_cast<int>(mins.size());
  std::vector<std::pair<double, double>> want{{p.left, p.y_of(0)}};
  for (int j = 0; j < J;) {
    int k = j;
    while (k < J && mins[k] == mins[j]) ++k;
    want.emplace_back(p.x_of(mins[j]), p.y_of(static_cast<double>(j) / J));
    want.emplace_back(p.x_of(mins[j]), p.y_of(static_cast<double>(k) / J));
    j = k;
  }
  want.emplace_back(p.left + p.width, p.y_of(1));
  ASSERT_EQ(pts.size(), want.size());
  for (size_t i = 0; i < pts.size(); ++i) {
    EXPECT_NEAR(pts[i].first, want[i].first, 0.006) << i;
    EXPECT_NEAR(pts[i].second, want[i].second, 0.006) << i;
  }
}

const std::vector<double> kMins = {1e-5, 3e-5, 2e-4, 3e-3, 3e-3, 0.01, 0.02, 0.05, 0.2, 1};

TEST(NullPlot, MarksSitWhereTheNumbersPutThem) {
  // Itemsets far below the minima, one below the smallest double: the axis
  // stays on the minima.
  const std::vector<ItemsetPoint> sig = {{12, -5.5, true}, {30, -1294.3, false}};
  const struct {
    const char* name;
    double alpha, threshold;
    const std::vector<ItemsetPoint>* sig;
    int lo;
  } cases[] = {
      {"without significant itemsets", 0.2, 3e-5, nullptr, -5},
      {"with significant itemsets", 0.05, 1e-5, &sig, -5},
      {"threshold at the top", 1, 1, nullptr, -5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture p = draw(kMins, c.alpha, c.threshold, c.sig);
    EXPECT_EQ(p.lo, c.lo);

    const auto t = p.all("threshold");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_NEAR(t[0]->number("x1"), p.x_of(c.threshold), 0.006);
    EXPECT_EQ(t[0]->number("x2"), t[0]->number("x1"));
    EXPECT_EQ(t[0]->number("y1"), p.top);
    EXPECT_EQ(t[0]->number("y2"), p.top + p.height);
    const auto a = p.all("alpha");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_NEAR(a[0]->number("y1"), p.y_of(c.alpha), 0.006);
    EXPECT_EQ(a[0]->number("y2"), a[0]->number("y1"));
    EXPECT_EQ(a[0]->number("x1"), p.left);
    EXPECT_EQ(a[0]->number("x2"), p.left + p.width);
    char buf[64];
    std::snprintf(buf, sizeof buf, "threshold = %.2e", c.threshold);
    EXPECT_EQ(p.texts("thresholdlabel"), std::vector<std::string>{buf});

    expect_staircase(p, kMins);

    const auto legend = p.texts("legend");
    ASSERT_FALSE(legend.empty());
    EXPECT_EQ(legend[0], "ECDF of the 10 minima");
    EXPECT_EQ(legend.back(), "alpha = " + testing::PrintToString(c.alpha));
    EXPECT_TRUE(p.all("note").empty());
    EXPECT_EQ(p.all("sigframe").size(), c.sig == nullptr ? 0u : 1u);
  }
}

// The null panel is drawn alike with and without the itemset panel: every
// byte before the itemset panel's first element is the same.
TEST(NullPlot, ItemsetsLeaveTheNullPanelAsItIs) {
  const std::vector<ItemsetPoint> none;
  const std::vector<ItemsetPoint> far = {{5, -1294.348084, true}, {5, -322.4, false}};
  const std::string alone = draw(kMins, 0.05, 1e-5, nullptr).text;
  for (const auto* sig : {&none, &far}) {
    const std::string both = draw(kMins, 0.05, 1e-5, sig).text;
    const size_t panel = both.find("class=\"sigtitle\"");
    ASSERT_NE(panel, std::string::npos);
    const size_t start = both.rfind('\n', panel) + 1;
    // The background names the taller picture; the rest is the same.
    const size_t alone_body = alone.find("<text"), both_body = both.find("<text");
    EXPECT_EQ(both.substr(both_body, start - both_body),
              alone.substr(alone_body, alone.size() - alone_body - std::string("</svg>\n").size()));
  }
}

// The itemset panel's frame and axis ends (log10 of them on an axis whose
// label says "log scale"), and its dots of one class as pixel positions.
struct ItemsetPanel {
  double left = 0, top = 0, width = 0, height = 0;
  double x_lo = 0, x_end = 0, y_lo = 0, y_end = 0;
  bool log_x = false, log_y = false;
  double x_of(double support) const {
    const double v = log_x ? std::log10(support) : support;
    return left + (v - x_lo) / (x_end - x_lo) * width;
  }
  double y_of(double level) const {
    const double v = log_y ? std::log10(level) : level;
    return top + height - (v - y_lo) / (y_end - y_lo) * height;
  }
};

ItemsetPanel itemset_panel(const Picture& p) {
  ItemsetPanel q;
  const auto frame = p.all("sigframe");
  EXPECT_EQ(frame.size(), 1u);
  const auto xl = p.texts("sigxticklabel"), yl = p.texts("sigyticklabel");
  if (frame.empty() || xl.empty() || yl.empty()) return q;
  q.left = frame[0]->number("x");
  q.top = frame[0]->number("y");
  q.width = frame[0]->number("width");
  q.height = frame[0]->number("height");
  q.log_x = p.texts("sigxlabel")[0].find("log scale") != std::string::npos;
  q.log_y = p.texts("sigylabel")[0].find("log scale") != std::string::npos;
  auto end = [](const std::string& label, bool log) {
    return log ? std::log10(std::stod(label)) : std::stod(label);
  };
  q.x_lo = end(xl.front(), q.log_x);
  q.x_end = end(xl.back(), q.log_x);
  q.y_lo = end(yl.front(), q.log_y);
  q.y_end = end(yl.back(), q.log_y);
  return q;
}

std::vector<std::pair<int, int>> dots(const Picture& p, const char* cls) {
  std::vector<std::pair<int, int>> out;
  for (const auto* e : p.all(cls)) {
    std::istringstream in(*e->attr("d"));
    char m, h;
    int x, y, zero;
    while (in >> m >> x >> y >> h >> zero) {
      EXPECT_EQ(m, 'M');
      EXPECT_EQ(h, 'h');
      out.emplace_back(x, y);
    }
    EXPECT_TRUE(in.eof()) << *e->attr("d");
  }
  return out;
}

TEST(NullPlot, ItemsetDotsSitAtSupportAndMinusLog10PValue) {
  const std::vector<ItemsetPoint> sig = {
      {10, -8, true},     {10, -8.001, true},   // one pixel: one dot
      {10, -8, false},                          // the other colour: its own dot
      {40, -20, false},   {40, -60.2, true},    // p-value 0 as a double
  };
  const Picture p = draw(kMins, 0.05, 1e-6, &sig);
  const ItemsetPanel q = itemset_panel(p);
  // Within a factor of 100: linear axes from 0.
  EXPECT_FALSE(q.log_x || q.log_y);
  EXPECT_EQ(q.x_lo, 0);
  EXPECT_EQ(q.x_end, 40);
  EXPECT_EQ(q.y_lo, 0);
  EXPECT_EQ(q.y_end, 70);
  auto at = [&](int support, double level) {
    return std::pair<int, int>(static_cast<int>(std::lround(q.x_of(support))),
                               static_cast<int>(std::lround(q.y_of(level))));
  };
  using Dots = std::vector<std::pair<int, int>>;
  EXPECT_EQ(dots(p, "sigenriched"), (Dots{at(10, 8), at(40, 60.2)}));
  EXPECT_EQ(dots(p, "sigdepleted"), (Dots{at(10, 8), at(40, 20)}));
  const auto line = p.all("sigthreshold");
  ASSERT_EQ(line.size(), 1u);
  EXPECT_NEAR(line[0]->number("y1"), q.y_of(6), 0.006);
  EXPECT_EQ(line[0]->number("y2"), line[0]->number("y1"));
  EXPECT_EQ(line[0]->number("x1"), q.left);
  EXPECT_EQ(line[0]->number("x2"), q.left + q.width);
  EXPECT_EQ(p.texts("siglegend"),
            (std::vector<std::string>{"-log10 threshold = 6", "label 1 enriched: 3",
                                      "label 1 depleted: 2", "significant itemsets: 5"}));
  EXPECT_EQ(p.texts("sigtitle"), std::vector<std::string>{"The 5 significant itemsets"});

  // Supports 1 to 5000 and -log10 p-values 6 to 1300: log axes over whole
  // decades, 1 to 10000 both.
  const std::vector<ItemsetPoint> wide = {{1, -7, true}, {5000, -1300, false}, {40, -6.5, false}};
  const Picture w = draw(kMins, 0.05, 1e-6, &wide);
  const ItemsetPanel wq = itemset_panel(w);
  EXPECT_TRUE(wq.log_x && wq.log_y);
  EXPECT_EQ(w.texts("sigxticklabel"), (std::vector<std::string>{"1", "10", "100", "1000", "10000"}));
  EXPECT_EQ(w.texts("sigyticklabel"), (std::vector<std::string>{"1", "10", "100", "1000", "10000"}));
  auto wat = [&](int support, double level) {
    return std::pair<int, int>(static_cast<int>(std::lround(wq.x_of(support))),
                               static_cast<int>(std::lround(wq.y_of(level))));
  };
  EXPECT_EQ(dots(w, "sigenriched"), (Dots{wat(1, 7)}));
  EXPECT_EQ(dots(w, "sigdepleted"), (Dots{wat(40, 6.5), wat(5000, 1300)}));
  EXPECT_NEAR(w.all("sigthreshold")[0]->number("y1"), wq.y_of(6), 0.006);

  // No itemsets, and a threshold of 0: the panel and its count, no dots,
  // no line.
  const std::vector<ItemsetPoint> none;
  const Picture empty = draw(kMins, 0.05, 0, &none);
  EXPECT_TRUE(p.all("sigthreshold").size() == 1 && empty.all("sigthreshold").empty());
  EXPECT_TRUE(dots(empty, "sigenriched").empty() && dots(empty, "sigdepleted").empty());
  EXPECT_EQ(empty.texts("siglegend").back(), "significant itemsets: 0");
}

// The file grows with the pixels the dots cover, not with the itemsets:
// 200000 itemsets on 300 spots draw the 300 dots of their first 300.
TEST(NullPlot, ManyItemsetsOnFewPixelsStaySmall) {
  std::vector<ItemsetPoint> sig;
  for (int i = 0; i < 200000; ++i)
    sig.push_back({100 + (i % 150) * 10, -7.3 - (i % 150) * 5 - 1e-12 * i, (i / 150) % 2 == 0});
  const Picture p = draw(kMins, 0.05, 1e-6, &sig);
  const std::vector<ItemsetPoint> first(sig.begin(), sig.begin() + 300);
  const Picture q = draw(kMins, 0.05, 1e-6, &first);
  EXPECT_EQ(dots(p, "sigenriched"), dots(q, "sigenriched"));
  EXPECT_EQ(dots(p, "sigdepleted"), dots(q, "sigdepleted"));
  EXPECT_EQ(dots(p, "sigenriched").size() + dots(p, "sigdepleted").size(), 300u);
  EXPECT_LT(p.text.size(), q.text.size() + 100);
  EXPECT_EQ(p.texts("siglegend").back(), "significant itemsets: 200000");
}

TEST(NullPlot, TitleAndLabelsNameNnAndJ) {
  const Picture p = draw(kMins, 0.2, 3e-5, nullptr, 8124, 3916);
  EXPECT_EQ(p.texts("title"),
            std::vector<std::string>{"Minimum p-values of the J = 10 permutations"});
  const auto sub = p.texts("subtitle");
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_NE(sub[0].find("N = 8124 transactions, n = 3916 in the positive class"),
            std::string::npos);
  EXPECT_NE(p.texts("ylabel")[0].find("J = 10"), std::string::npos);
  EXPECT_NE(p.texts("xlabel")[0].find("log10"), std::string::npos);
  // FWER at the threshold: 2 of the 10 minima are at most 3e-5.
  const auto legend = p.texts("legend");
  EXPECT_NE(std::find(legend.begin(), legend.end(), "FWER at the threshold: 0.2"),
            legend.end());
}

TEST(NullPlot, ZerosGoToTheAxisMinimumWithANote) {
  const std::vector<double> mins = {0, 0, 1e-8, 0.5};
  const Picture p = draw(mins, 0.5, 0, nullptr);
  EXPECT_EQ(p.lo, -9);  // the decade below 1e-8, for the zeros
  expect_staircase(p, mins);
  const auto pts = ecdf_points(p);
  ASSERT_GE(pts.size(), 3u);
  EXPECT_EQ(pts[1].first, p.left);           // both zeros at the minimum
  EXPECT_NEAR(pts[2].second, p.y_of(0.5), 0.006);
  EXPECT_EQ(p.all("threshold")[0]->number("x1"), p.left);
  EXPECT_EQ(p.texts("note"),
            std::vector<std::string>{"p-values of 0 (below the smallest double) are drawn "
                                     "at 1e-9, the axis minimum"});
}

TEST(NullPlot, WideRangesGetCoarserTicksInsideTheFrame) {
  const struct {
    double smallest;
    int lo, ticks;
  } cases[] = {
      {0.5, -1, 2},          // never less than one decade
      {2e-12, -12, 7},       // steps of 2 decades
      {1e-300, -300, 7},     // steps of 50
      {4.9e-324, -350, 8},   // the smallest double
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.smallest);
    const std::vector<double> mins = {c.smallest, 0.5, 1};
    const Picture p = draw(mins, 0.05, c.smallest, nullptr);
    EXPECT_EQ(p.lo, c.lo);
    const auto ticks = p.all("xtick");
    EXPECT_EQ(static_cast<int>(ticks.size()), c.ticks);
    for (const auto* t : ticks) {
      EXPECT_GE(t->number("x1"), p.left - 0.006);
      EXPECT_LE(t->number("x1"), p.left + p.width + 0.006);
    }
    expect_staircase(p, mins);
    for (const auto& [x, y] : ecdf_points(p)) {
      EXPECT_GE(x, p.left - 0.006);
      EXPECT_LE(x, p.left + p.width + 0.006);
      EXPECT_GE(y, p.top - 0.006);
      EXPECT_LE(y, p.top + p.height + 0.006);
    }
  }
}

TEST(NullPlot, SameNumbersSameBytesAndTheFileHoldsThem) {
  const std::vector<ItemsetPoint> sig = {{7, -5.2, true}};
  const std::string a = draw(kMins, 0.05, 1e-5, &sig).text;
  EXPECT_EQ(draw(kMins, 0.05, 1e-5, &sig).text, a);
  EXPECT_NE(draw(kMins, 0.05, 3e-5, &sig).text, a);
  const std::string dir = testsupport::make_temp_dir();
  const std::string path = dir + "/null.svg";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(write_null_plot(fd, kMins.data(), 10, 61, 26, 0.05, 1e-5, &sig));
  close(fd);
  EXPECT_EQ(testsupport::read_file(path), a);
  fd = open("/dev/full", O_WRONLY);
  if (fd >= 0) {
    EXPECT_FALSE(write_null_plot(fd, kMins.data(), 10, 61, 26, 0.05, 1e-5, nullptr));
    close(fd);
  }
}

}  // namespace
