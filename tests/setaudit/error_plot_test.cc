// The picture of setaudit -p: well-formed SVG whose marks sit where the
// numbers put them (bars as high as their bins' counts, the epsilon and
// epsilon / 2 lines at the axis mapping of their values), the four counts
// and wrongeps in the legend, the paths escaped in the title, and an empty
// histogram with a note when nothing was found.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "error_plot.h"
#include "xml_check.h"

namespace {

using setaudit::ErrorPlotInput;

// Keeps the parsed SVG together with the geometry read back from it. The tests measure marks
// against the frame and axis ends that the drawing itself chose, so no scaling rule of the plot is
// repeated here.
struct Picture {
  xmltest::Element root;
  double left = 0, top = 0, width = 0, height = 0;  // the frame
  // The last x label is taken as the value at the frame's right edge and the last y label as the
  // count at its top. x_step is the second x label, which equals the tick step because the axis is
  // taken to start at 0.
  double x_end = 0, x_step = 0, y_end = 0;           // from the tick labels
  // Linear mapping with 0 at the left edge and x_end at the right. With left 60, width 600 and
  // x_end 0.12, the value 0.03 maps to 60 + 0.25 * 600 = 210.
  double x_of(double v) const { return left + v / x_end * width; }
};

// Renders `in`, parses the result and fills in the geometry. It returns a value, so it can't use
// the ASSERT macros, which need a void function. The checks are EXPECTs followed by early returns,
// and after such a return the remaining numbers stay 0.
Picture draw(const ErrorPlotInput& in) {
  Picture p;
  std::string error;
  const std::string text = setaudit::error_plot_svg(in);
  EXPECT_TRUE(xmltest::parse(text, p.root, error)) << error;
  const auto frame = xmltest::by_class(p.root, "frame");
  EXPECT_EQ(frame.size(), 1u);
  if (frame.empty()) return p;
  p.left = frame[0]->number("x");
  p.top = frame[0]->number("y");
  p.width = frame[0]->number("width");
  p.height = frame[0]->number("height");
  const auto xl = xmltest::by_class(p.root, "xticklabel");
  const auto yl = xmltest::by_class(p.root, "yticklabel");
  EXPECT_GE(xl.size(), 2u);
  EXPECT_GE(yl.size(), 2u);
  // Needed before back() and xl[1] below, which have no bounds check of their own.
  if (xl.size() < 2 || yl.size() < 2) return p;
  p.x_end = std::stod(xl.back()->text);
  p.x_step = std::stod(xl[1]->text);
  p.y_end = std::stod(yl.back()->text);
  return p;
}

// Comparing the returned vector as a whole checks the number and order of the elements as well as
// their text.
std::vector<std::string> texts(const xmltest::Element& root, const char* cls) {
  std::vector<std::string> out;
  for (const auto* e : xmltest::by_class(root, cls)) out.push_back(e->text);
  return out;
}

// Errors in the middle of bins, so the expected bins need no rounding rule.
struct Case {
  const char* name;
  double eps;
  std::vector<double> errors;
};

TEST(ErrorPlot, BarsAndEpsilonSitWhereTheNumbersPutThem) {
  const Case cases[] = {
      {"errors below epsilon", 0.1, {0.0012, 0.0013, 0.0311, 0.0312, 0.0313, 0.0624, 0.0907}},
      {"errors beyond epsilon", 0.02, {0.0031, 0.0512, 0.2513, 0.2514}},
      {"one error", 0.05, {0.0101}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorPlotInput in;
    in.groundtruth = "gt";
    in.approximation = "ap";
    in.eps = c.eps;
    in.tp = c.errors.size();
    // The plot gets a bare pointer with tp as its length, so the vector has to outlive the call to
    // draw.
    in.tp_errors = c.errors.data();
    const Picture p = draw(in);

    // The axis reaches past epsilon and every error.
    for (double e : c.errors) EXPECT_LT(e, p.x_end);
    // In the second case the largest error, 0.2514, decides how far the axis must reach. In the
    // other two epsilon is larger than every error.
    EXPECT_LT(c.eps, p.x_end);

    const auto eps = xmltest::by_class(p.root, "epsilon");
    ASSERT_EQ(eps.size(), 1u);
    // The tolerance leaves room for a coordinate rounded to two decimals, which is off by at most
    // 0.005.
    EXPECT_NEAR(eps[0]->number("x1"), p.x_of(c.eps), 0.006);
    EXPECT_EQ(eps[0]->number("x1"), eps[0]->number("x2"));
    EXPECT_EQ(eps[0]->number("y1"), p.top);
    EXPECT_EQ(eps[0]->number("y2"), p.top + p.height);
    const auto eps_label = texts(p.root, "epsilonlabel");
    ASSERT_EQ(eps_label.size(), 1u);
    EXPECT_EQ(eps_label[0], "epsilon = " + testing::PrintToString(c.eps));
    // And epsilon / 2, the bound of wrongeps, with its own label.
    const auto half = xmltest::by_class(p.root, "halfepsilon");
    ASSERT_EQ(half.size(), 1u);
    EXPECT_NEAR(half[0]->number("x1"), p.x_of(c.eps / 2), 0.006);
    EXPECT_EQ(half[0]->number("x1"), half[0]->number("x2"));
    EXPECT_EQ(half[0]->number("y1"), p.top);
    EXPECT_EQ(half[0]->number("y2"), p.top + p.height);
    EXPECT_EQ(texts(p.root, "halfepsilonlabel"),
              std::vector<std::string>{"epsilon / 2 = " + testing::PrintToString(c.eps / 2)});

    // Bins a quarter of a tick step wide.
    const double w = p.x_step / 4;
    // Only bins that hold an error get an entry. A bar drawn for an empty bin would add a key to
    // `got` and make the maps differ.
    std::map<long, int> want;
    for (double e : c.errors) ++want[std::lround(std::floor(e / w))];
    std::map<long, int> got;
    for (const auto* bar : xmltest::by_class(p.root, "bar")) {
      const double x = bar->number("x");
      // The inverse of x_of, divided by the bin width. Rounding to the nearest integer absorbs the
      // rounding of the coordinate.
      const long bin = std::lround((x - p.left) / p.width * p.x_end / w);
      EXPECT_NEAR(bar->number("width"), w / p.x_end * p.width, 0.02);
      // SVG's y grows downwards, so y plus height is the foot of the bar, which has to stand on
      // the frame's lower edge.
      EXPECT_NEAR(bar->number("y") + bar->number("height"), p.top + p.height, 0.02);
      got[bin] = static_cast<int>(std::lround(bar->number("height") / p.height * p.y_end));
      // The rounding above would hide a bar that is wrong by less than half a count, so its height
      // is also compared with the exact height for that count.
      EXPECT_NEAR(bar->number("height"), got[bin] / p.y_end * p.height, 0.02);
      EXPECT_GE(x, p.left);
      EXPECT_LE(x + bar->number("width"), p.left + p.width + 0.01);
    }
    EXPECT_EQ(got, want);
    EXPECT_TRUE(xmltest::by_class(p.root, "note").empty());
    // Room above the tallest bar for the epsilon label.
    int tallest = 0;
    for (const auto& [bin, n] : want) tallest = std::max(tallest, n);
    EXPECT_GT(p.y_end, tallest);
  }
}

TEST(ErrorPlot, LegendCarriesTheFourCountsAndTitleThePaths) {
  const std::vector<double> errors = {0.01, 0.02, 0.03, 0.04, 0.05};
  ErrorPlotInput in;
  // A raw & or < would break the XML. The subtitle check below expects the paths back unchanged
  // after parsing.
  in.groundtruth = "dir/g&t <1>.txt";
  in.approximation = "\"a'p\".txt";
  in.eps = 0.1;
  in.tp = 5;
  in.fn = 12;
  in.fp = 3;
  // The largest 64-bit value, which would come out differently if the count passed through a
  // signed, 32-bit or floating-point type.
  in.nafp = 18446744073709551615u;
  // Larger than tp, and none of the errors lies above epsilon / 2 = 0.05. The legend must
  // therefore print the number it is given and not count again from the errors.
  in.wrongeps = 7;
  in.tp_errors = errors.data();
  const Picture p = draw(in);
  const std::vector<std::string> legend = texts(p.root, "legend");
  EXPECT_EQ(legend, (std::vector<std::string>{
                        "true positives: 5", "false negatives: 12",
                        "acceptable false positives: 3",
                        "non-acceptable false positives: 18446744073709551615",
                        "epsilon = 0.1", "epsilon / 2 = 0.05",
                        "wrongeps (above epsilon / 2): 7"}));
  EXPECT_TRUE(xmltest::by_class(p.root, "truthnote").empty());
  EXPECT_EQ(texts(p.root, "title"),
            std::vector<std::string>{"Absolute frequency errors of the 5 true positives"});
  EXPECT_EQ(texts(p.root, "subtitle"),
            (std::vector<std::string>{"approximation: \"a'p\".txt",
                                      "ground truth: dir/g&t <1>.txt"}));
  // The same input must give byte-identical text on two calls.
  EXPECT_EQ(setaudit::error_plot_svg(in), setaudit::error_plot_svg(in));
}

// tp and tp_errors keep their defaults, so epsilon is the only value left to scale the x axis by.
TEST(ErrorPlot, NoTruePositivesGiveAnEmptyHistogramWithANote) {
  ErrorPlotInput in;
  in.groundtruth = "gt";
  in.approximation = "ap";
  in.eps = 0.04;
  in.fn = 3;
  in.nafp = 2;
  const Picture p = draw(in);
  EXPECT_TRUE(xmltest::by_class(p.root, "bar").empty());
  EXPECT_EQ(texts(p.root, "note"),
            std::vector<std::string>{"no true positives: there are no errors to show"});
  const auto eps = xmltest::by_class(p.root, "epsilon");
  ASSERT_EQ(eps.size(), 1u);
  EXPECT_NEAR(eps[0]->number("x1"), p.x_of(0.04), 0.006);
  // Strictly inside the frame: the line may not fall on the right edge.
  EXPECT_LT(eps[0]->number("x1"), p.left + p.width);
  // With no bars the count axis still ends at 1, so it keeps a height above zero.
  EXPECT_EQ(p.y_end, 1);
  EXPECT_EQ(texts(p.root, "legend")[0], "true positives: 0");
}

}  // namespace
