/*
 * Turns the counts and errors of a finished comparison into an SVG histogram. The errors fix the x
 * axis, its tick step fixes the bin width, and the tallest bin fixes the y axis; only then can the
 * scales that place every mark be built. Marks are written in painting order, so later ones cover
 * earlier ones: bars first, then the marker lines, the border and the legend.
 */
#include "error_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "groundtruth.h"
#include "svg_writer.h"

namespace setaudit {

// Call it after the ground truth has been matched: matching takes the claimed itemsets out of the
// approximation's table, and only what is left is the non-acceptable count. The errors are not
// copied; the result points into `c.errs`.
ErrorPlotInput error_plot_input(const Comparison& c, std::string_view groundtruth,
                                std::string_view approximation) {
  ErrorPlotInput in;
  in.groundtruth = groundtruth;
  in.approximation = approximation;
  in.eps = c.approx.eps;
  in.lb = c.approx.lb;
  in.wrongeps = c.wrongeps;
  in.ended_above_lb = c.ended_above_lb;
  in.tp = c.tp;
  // Counted in lines, like `orig` and `tp`. The table `c.fn` keeps a repeated key once, so its
  // size can be smaller.
  in.fn = c.orig - c.tp;
  in.fp = c.fp;
  in.nafp = c.approx.af.size();
  in.tp_errors = c.errs.data();
  return in;
}

namespace {

std::string g_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

constexpr int kWidth = 900, kHeight = 600;
constexpr int kBinsPerStep = 4;
constexpr double kEdgeSlack = 1e-9;  // in bin widths
const char* const kBarFill = "#4a7fb5";
const char* const kEpsColour = "#c62828";
const char* const kHalfEpsColour = "#e08a00";
const char* const kNoteColour = "#8a4b00";

}  // namespace

std::string error_plot_svg(const ErrorPlotInput& in) {
  const size_t n = static_cast<size_t>(in.tp);
  double max_err = 0;
  // Only the first `tp` errors are looked at; those after them belong to acceptable false
  // positives and must not stretch the axis.
  for (size_t i = 0; i < n; ++i) max_err = std::max(max_err, in.tp_errors[i]);

  // For epsilon 0.01 and a largest error of 0.018 the axis must reach 0.0189: step 0.005, four
  // steps, end 0.02. The bins are then 0.00125 wide and there are 16 of them. A positive epsilon
  // keeps the argument above zero even without errors.
  const svg::LinearTicks xt = svg::linear_ticks(1.05 * std::max(in.eps, max_err), 6);
  const double bin_width = xt.step / kBinsPerStep;
  const size_t bins = static_cast<size_t>(xt.steps) * kBinsPerStep;
  std::vector<uint64_t> counts(bins, 0);
  for (size_t i = 0; i < n; ++i) {
    // An error a rounding away below a bin's edge (0.3 - 0.25 is a hair
    // below 0.05) counts in the bin that starts there.
    const double q = std::floor(in.tp_errors[i] / bin_width + kEdgeSlack);
    // With bins 0.00125 wide, an error of 0.0137 gives 10.96 and goes to bin 10. The limit is
    // applied before the cast, so the index stays inside `counts`.
    size_t b = q > 0 ? static_cast<size_t>(std::min(q, static_cast<double>(bins - 1))) : 0;
    ++counts[b];
  }
  const uint64_t max_count = n == 0 ? 0 : *std::max_element(counts.begin(), counts.end());
  // Headroom above the tallest bar for the epsilon label.
  const double y_top = static_cast<double>(max_count) +
                       std::max(1.0, std::ceil(0.12 * static_cast<double>(max_count)));
  // A tallest bar of 50 gets 6 of headroom, and 56 leads to a step of 10 and an end of 60. With no
  // errors the argument is 1, still above zero as linear_ticks requires.
  const svg::LinearTicks yt = svg::linear_ticks(y_top, 6, 1);

  const svg::Frame f{90, 80, 520, 430};
  const svg::Scale xs{0, xt.end, f.left, f.right()};
  // The pixel range is reversed because SVG's y grows downwards: count 0 lies at 510, the bottom
  // of the frame, and the axis end at 80.
  const svg::Scale ys{0, yt.end, f.bottom(), f.top};

  svg::Document doc(kWidth, kHeight);
  const svg::Font title = svg::title_font();
  doc.text(kWidth / 2.0, 28,
           "Absolute frequency errors of the " + std::to_string(in.tp) + " true positives",
           title, "title");
  const svg::Font sub = svg::subtitle_font();
  doc.text(kWidth / 2.0, 48,
           "approximation: " + svg::shorten_middle(in.approximation, 100), sub, "subtitle");
  doc.text(kWidth / 2.0, 64, "ground truth: " + svg::shorten_middle(in.groundtruth, 100),
           sub, "subtitle");

  std::vector<double> ticks;
  std::vector<std::string> labels;
  for (int i = 0; i <= yt.steps; ++i) {
    // Multiplying instead of adding the step repeatedly keeps rounding errors from piling up along
    // the axis.
    ticks.push_back(i * yt.step);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", i * yt.step);
    labels.push_back(buf);
  }
  doc.y_ticks(f, ys, ticks, labels);
  ticks.clear();
  labels.clear();
  for (int i = 0; i <= xt.steps; ++i) {
    ticks.push_back(i * xt.step);
    labels.push_back(g_text(i * xt.step));
  }
  doc.x_ticks(f, xs, ticks, labels);

  const svg::Stroke bar_edge{"#ffffff", 0.5, nullptr};
  for (size_t b = 0; b < bins; ++b) {
    if (counts[b] == 0) continue;
    const double x0 = xs.map(static_cast<double>(b) * bin_width);
    const double x1 = xs.map(static_cast<double>(b + 1) * bin_width);
    const double y = ys.map(static_cast<double>(counts[b]));
    doc.rect(x0, y, x1 - x0, f.bottom() - y, kBarFill, &bar_edge, "bar");
  }
  if (n == 0) {
    svg::Font note;
    note.anchor = svg::Anchor::kMiddle;
    note.colour = "#555555";
    doc.text(f.left + f.width / 2, f.top + f.height / 2,
             "no true positives: there are no errors to show", note, "note");
  }

  // A labelled vertical line at `v`, the label in row `row` from the top,
  // left of the line when the line is near the right edge.
  auto marker = [&](double v, const svg::Stroke& stroke, const std::string& label, int row,
                    const char* cls, const std::string& label_cls) {
    const double x = xs.map(v);
    doc.line(x, f.top, x, f.bottom(), stroke, cls);
    svg::Font font;
    font.colour = stroke.colour;
    // The limit is x = 454 for a frame from 90 to 610. Beyond it the label ends 5 pixels left of
    // the line, so that it does not run into the legend.
    const bool right_side = x > f.left + 0.7 * f.width;
    font.anchor = right_side ? svg::Anchor::kEnd : svg::Anchor::kStart;
    doc.text(right_side ? x - 5 : x + 5, f.top + 16 * row, label, font, label_cls);
  };
  const svg::Stroke eps_stroke{kEpsColour, 2, "6,4"};
  const std::string eps_text = "epsilon = " + g_text(in.eps);
  marker(in.eps, eps_stroke, eps_text, 1, "epsilon", "epsilonlabel");
  const svg::Stroke half_stroke{kHalfEpsColour, 2, "2,3"};
  const std::string half_text = "epsilon / 2 = " + g_text(in.eps / 2);
  // Row 2 puts this label 16 pixels below the one for epsilon, so the two stay apart even when
  // their lines are close.
  marker(in.eps / 2, half_stroke, half_text, 2, "halfepsilon", "halfepsilonlabel");

  doc.frame(f);
  doc.x_label(f, "absolute frequency error |approximate - exact frequency|");
  doc.y_label(f, "true positives per bin of width " + g_text(bin_width));

  std::vector<svg::LegendEntry> legend;
  legend.push_back({svg::LegendEntry::kBox, {}, kBarFill,
                    "true positives: " + std::to_string(in.tp)});
  legend.push_back({svg::LegendEntry::kNone, {}, "",
                    "false negatives: " + std::to_string(in.fn)});
  legend.push_back({svg::LegendEntry::kNone, {}, "",
                    "acceptable false positives: " + std::to_string(in.fp)});
  legend.push_back({svg::LegendEntry::kNone, {}, "",
                    "non-acceptable false positives: " + std::to_string(in.nafp)});
  // The markers' own strokes and texts are reused, so the legend cannot differ from the lines it
  // explains.
  legend.push_back({svg::LegendEntry::kLine, eps_stroke, "", eps_text});
  legend.push_back({svg::LegendEntry::kLine, half_stroke, "", half_text});
  legend.push_back({svg::LegendEntry::kNone, {}, "",
                    "wrongeps (above epsilon / 2): " + std::to_string(in.wrongeps)});
  const double legend_x = f.right() + 25;
  doc.legend(legend_x, f.top, legend);
  if (in.ended_above_lb) {
    // The block ended above lb: approximate itemsets below its last line
    // found nothing to match, so some counted as non-acceptable may be
    // acceptable (unless the ground truth holds every itemset from lb up).
    svg::Font note;
    note.colour = kNoteColour;
    const std::string lines[] = {
        "Note: the ground truth ends before",
        "lb = " + g_text(in.lb) + ": unless it was mined at",
        "theta - epsilon or lower, fp and",
        "nafp may not be reliable.",
    };
    // Starts below the legend by allowing 22 pixels per entry: seven entries give 80 + 154 + 30 =
    // 264. Adding an entry moves the note down with it.
    double y = f.top + 22.0 * static_cast<double>(legend.size()) + 30;
    for (const std::string& line : lines) {
      doc.text(legend_x, y, line, note, "truthnote");
      y += 17;
    }
  }
  return doc.finish();
}

}  // namespace setaudit
