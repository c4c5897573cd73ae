#include "null_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "svg_writer.h"

namespace permsig {

namespace {

constexpr int kWidth = 900, kHeight = 600;
const char* const kEcdfColour = "#1f5fa8";
const char* const kThresholdColour = "#c62828";
const char* const kAlphaColour = "#2e7d32";
const char* const kEnrichedColour = "#e08214";
const char* const kDepletedColour = "#5e3c99";
// The itemset panel sits below the null panel, which keeps its place.
constexpr int kPanelHeight = 560;
// Dot diameters in pixels: up to kFewDots dots large, more small.
constexpr double kSmallDot = 3.5, kLargeDot = 6;
constexpr size_t kFewDots = 500;

std::string printed(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// The exponent label of a decade: "1" for 10^0, "1e-6" for 10^-6.
std::string decade_label(int e) { return e == 0 ? "1" : "1e" + std::to_string(e); }

// The x axis: decades lo..0 and the tick step in decades.
struct LogAxis {
  int lo = -1;
  int step = 1;
};

LogAxis log_axis(const double* mins, int J, double threshold) {
  double smallest = 2;
  bool zero = false;
  auto see = [&](double p) {
    if (p > 0)
      smallest = std::min(smallest, p);
    else
      zero = true;  // 0, or a value that is no number: drawn at the minimum
  };
  for (int j = 0; j < J; ++j) see(mins[j]);
  see(threshold);
  LogAxis a;
  a.lo = smallest <= 1 ? static_cast<int>(std::floor(std::log10(smallest))) : -1;
  if (zero) --a.lo;
  a.lo = std::min(a.lo, -1);
  for (int s : {1, 2, 5, 10, 20, 50, 100}) {
    a.step = s;
    if (-a.lo <= 10 * s) break;
  }
  a.lo = -((-a.lo + a.step - 1) / a.step) * a.step;
  return a;
}

// An axis of the itemset panel over values from `smallest` to `largest`:
// linear from 0, or log10 over whole decades when the values are positive
// and span a factor of 100 or more (supports and -log10 p-values of real
// data often run from a few to thousands, and a linear axis would crowd
// most itemsets into one corner). Positions are mapped from coord(v).
struct ValueAxis {
  bool log = false;
  double lo = 0, hi = 1;  // in coord units: values, or decades
  std::vector<double> ticks;
  std::vector<std::string> labels;
  double coord(double v) const { return log ? std::log10(v) : v; }
};

ValueAxis value_axis(double smallest, double largest, double min_step) {
  ValueAxis a;
  a.log = smallest > 0 && largest >= 100 * smallest;
  if (a.log) {
    a.lo = std::floor(std::log10(smallest));
    a.hi = std::max(std::ceil(std::log10(largest)), a.lo + 1);
    const int step = static_cast<int>(a.hi - a.lo + 9) / 10;  // at most 10 steps
    for (double e = a.lo; e <= a.hi; e += step) {
      a.ticks.push_back(e);
      a.labels.push_back(printed("%g", std::pow(10.0, e)));
    }
    return a;
  }
  const svg::LinearTicks t = svg::linear_ticks(largest, 8, min_step);
  a.hi = t.end;
  for (int i = 0; i <= t.steps; ++i) {
    a.ticks.push_back(i * t.step);
    a.labels.push_back(printed("%g", i * t.step));
  }
  return a;
}

// The panel of the significant itemsets, its top at `top`: -log10 p-value
// against support, one dot per pixel and colour, the -log10 threshold as a
// line.
void draw_itemsets(svg::Document& doc, double top, double threshold,
                   const std::vector<ItemsetPoint>& items) {
  const size_t k = items.size();
  const std::string ks = std::to_string(k);
  doc.text(kWidth / 2.0, top + 28, "The " + ks + " significant itemsets", svg::title_font(),
           "sigtitle");
  doc.text(kWidth / 2.0, top + 48,
           "-log10 of each itemset's p-value against its support; above the line is significant",
           svg::subtitle_font(), "sigsubtitle");
  const svg::Frame f{90, top + 80, 540, 400};
  // -log10 t, when t is a positive p-value below 1 (else no line).
  const bool has_line = threshold > 0 && threshold < 1;
  const double line_level = has_line ? -std::log10(threshold) : 0;
  int min_support = k > 0 ? items[0].support : 1, max_support = 1;
  double min_level = has_line ? line_level : 0, max_level = std::max(line_level, 1.0);
  for (size_t i = 0; i < k; ++i) {
    min_support = std::min(min_support, items[i].support);
    max_support = std::max(max_support, items[i].support);
    min_level = std::min(min_level, -items[i].log10_p);
    max_level = std::max(max_level, -items[i].log10_p);
  }
  const ValueAxis xa = value_axis(min_support, max_support, 1);
  const ValueAxis ya = value_axis(min_level, max_level, 0);
  const svg::Scale xs{xa.lo, xa.hi, f.left, f.right()};
  const svg::Scale ys{ya.lo, ya.hi, f.bottom(), f.top};
  doc.x_ticks(f, xs, xa.ticks, xa.labels, "sig");
  doc.y_ticks(f, ys, ya.ticks, ya.labels, "sig");
  auto px = [&](double support) { return xs.map(std::clamp(xa.coord(support), xa.lo, xa.hi)); };
  auto py = [&](double level) { return ys.map(std::clamp(ya.coord(level), ya.lo, ya.hi)); };

  // The line first, so that itemsets at the threshold stay visible on it.
  const svg::Stroke threshold_stroke{kThresholdColour, 2, "6,4"};
  std::vector<svg::LegendEntry> legend;
  if (has_line) {
    const double ly = py(line_level);
    doc.line(f.left, ly, f.right(), ly, threshold_stroke, "sigthreshold");
    legend.push_back({svg::LegendEntry::kLine, threshold_stroke, "",
                      "-log10 threshold = " + printed("%.4g", line_level)});
  }

  // Dots on whole pixels, each pixel of a colour once: depleted ones
  // first, so that the enriched ones stay on top where both fall. A few
  // dots are drawn larger, so that they are easy to see.
  size_t n_enriched = 0;
  std::vector<std::pair<int, int>> spots[2];
  for (size_t i = 0; i < k; ++i) {
    spots[items[i].enriched].emplace_back(static_cast<int>(std::lround(px(items[i].support))),
                                          static_cast<int>(std::lround(py(-items[i].log10_p))));
    n_enriched += items[i].enriched;
  }
  const char* const colour[2] = {kDepletedColour, kEnrichedColour};
  const char* const cls[2] = {"sigdepleted", "sigenriched"};
  for (auto& v : spots) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  }
  const double diameter = spots[0].size() + spots[1].size() <= kFewDots ? kLargeDot : kSmallDot;
  for (int e = 0; e < 2; ++e)
    if (!spots[e].empty()) doc.dots(spots[e], colour[e], diameter, cls[e]);

  doc.frame(f, "sig");
  const char* const log_note = " (log scale)";
  doc.x_label(f, std::string("support (transactions containing the itemset)") + (xa.log ? log_note : ""),
              "sig");
  doc.y_label(f, std::string("-log10 p-value") + (ya.log ? log_note : ""), "sig");
  legend.push_back({svg::LegendEntry::kDot, {}, kEnrichedColour,
                    "label 1 enriched: " + std::to_string(n_enriched)});
  legend.push_back({svg::LegendEntry::kDot, {}, kDepletedColour,
                    "label 1 depleted: " + std::to_string(k - n_enriched)});
  legend.push_back({svg::LegendEntry::kNone, {}, "", "significant itemsets: " + ks});
  doc.legend(f.right() + 25, f.top, legend, "sig");
}

}  // namespace

std::string null_plot_svg(const double* sorted_min_pvalues, int J, int N, int n,
                          double alpha, double threshold,
                          const std::vector<ItemsetPoint>* itemsets) {
  const double* mins = sorted_min_pvalues;
  const LogAxis axis = log_axis(mins, J, threshold);
  const svg::Frame f{90, 80, 540, 420};
  const svg::Scale xs{static_cast<double>(axis.lo), 0, f.left, f.right()};
  const svg::Scale ys{0, 1, f.bottom(), f.top};
  // The x of a p-value: its log10 within the axis; 0 at the minimum.
  auto px = [&](double p) {
    const double e = p > 0 ? std::log10(p) : static_cast<double>(axis.lo);
    return xs.map(std::clamp(e, static_cast<double>(axis.lo), 0.0));
  };
  // Positions to the hundredth of a pixel, as they are written.
  auto same_spot = [](double a, double b) {
    return std::llround(a * 100) == std::llround(b * 100);
  };

  svg::Document doc(kWidth, itemsets != nullptr ? kHeight + kPanelHeight : kHeight);
  const svg::Font title = svg::title_font();
  const std::string js = std::to_string(J);
  doc.text(kWidth / 2.0, 28, "Minimum p-values of the J = " + js + " permutations",
           title, "title");
  const svg::Font sub = svg::subtitle_font();
  doc.text(kWidth / 2.0, 48,
           "N = " + std::to_string(N) + " transactions, n = " + std::to_string(n) +
               " in the positive class; corrected threshold at FWER alpha = " +
               printed("%g", alpha),
           sub, "subtitle");

  // Axes: every tick step a decade label; minor ticks at 2..9 times a
  // power of ten when every decade is labelled and there are few.
  std::vector<double> ticks;
  std::vector<std::string> labels;
  for (int e = axis.lo; e <= 0; e += axis.step) {
    ticks.push_back(e);
    labels.push_back(decade_label(e));
  }
  doc.x_ticks(f, xs, ticks, labels);
  if (axis.step == 1 && -axis.lo <= 8) {
    const svg::Stroke minor{"#000000", 1, nullptr};
    for (int e = axis.lo; e < 0; ++e)
      for (int m = 2; m <= 9; ++m) {
        const double x = xs.map(e + std::log10(static_cast<double>(m)));
        doc.line(x, f.bottom(), x, f.bottom() + 3, minor, "xminortick");
      }
  }
  ticks.clear();
  labels.clear();
  for (int i = 0; i <= 5; ++i) {
    ticks.push_back(i / 5.0);
    labels.push_back(printed("%.1f", i / 5.0));
  }
  doc.y_ticks(f, ys, ticks, labels);

  // Alpha, and the threshold.
  const double ay = ys.map(std::clamp(alpha, 0.0, 1.0));
  const svg::Stroke alpha_stroke{kAlphaColour, 1.5, "6,4"};
  doc.line(f.left, ay, f.right(), ay, alpha_stroke, "alpha");
  svg::Font alpha_font;
  alpha_font.anchor = svg::Anchor::kEnd;
  alpha_font.colour = kAlphaColour;
  const std::string alpha_text = "alpha = " + printed("%g", alpha);
  doc.text(f.right() - 5, alpha > 0.9 ? ay + 16 : ay - 6, alpha_text, alpha_font,
           "alphalabel");

  const double tx = px(threshold);
  const svg::Stroke threshold_stroke{kThresholdColour, 2, "6,4"};
  doc.line(tx, f.top, tx, f.bottom(), threshold_stroke, "threshold");
  svg::Font threshold_font;
  threshold_font.colour = kThresholdColour;
  const std::string threshold_text = "threshold = " + printed("%.2e", threshold);
  // Left of the line the ECDF stays at or below alpha, so the top is free
  // there; right of it only when the label does not fit on the left.
  const bool left_side =
      tx - f.left >= 0.6 * threshold_font.size * static_cast<double>(threshold_text.size()) + 10;
  threshold_font.anchor = left_side ? svg::Anchor::kEnd : svg::Anchor::kStart;
  doc.text(left_side ? tx - 5 : tx + 5, f.top + 16, threshold_text, threshold_font,
           "thresholdlabel");

  // The ECDF: a step up at every value, by the share of the minima equal
  // to it (those drawn at one position as one step).
  std::vector<double> pts{f.left, ys.map(0)};
  int below = 0;  // minima at or left of the current position
  for (int j = 0; j < J;) {
    const double x = px(mins[j]);
    int k = j;
    while (k < J && same_spot(px(mins[k]), x)) ++k;
    pts.insert(pts.end(), {x, ys.map(static_cast<double>(below) / J)});
    below = k;
    pts.insert(pts.end(), {x, ys.map(static_cast<double>(below) / J)});
    j = k;
  }
  pts.insert(pts.end(), {f.right(), ys.map(static_cast<double>(below) / std::max(J, 1))});
  doc.polyline(pts, {kEcdfColour, 2, nullptr}, "ecdf");

  doc.frame(f);
  doc.x_label(f, "minimum p-value of a permutation (log10 scale)");
  doc.y_label(f, "fraction of the J = " + js + " permutations at or below p");

  const bool zero = threshold <= 0 || (J > 0 && !(mins[0] > 0));
  if (zero) {
    svg::Font note;
    note.size = 12;
    note.anchor = svg::Anchor::kMiddle;
    note.colour = "#555555";
    doc.text(f.left + f.width / 2, f.bottom() + 64,
             "p-values of 0 (below the smallest double) are drawn at " +
                 decade_label(axis.lo) + ", the axis minimum",
             note, "note");
  }

  int at_threshold = 0;
  while (at_threshold < J && mins[at_threshold] <= threshold) ++at_threshold;
  std::vector<svg::LegendEntry> legend;
  legend.push_back({svg::LegendEntry::kLine, {kEcdfColour, 2, nullptr}, "",
                    "ECDF of the " + js + " minima"});
  legend.push_back({svg::LegendEntry::kLine, threshold_stroke, "", threshold_text});
  const double fwer = static_cast<double>(at_threshold) / std::max(J, 1);
  legend.push_back(
      {svg::LegendEntry::kNone, {}, "", "FWER at the threshold: " + printed("%.4g", fwer)});
  legend.push_back({svg::LegendEntry::kLine, alpha_stroke, "", alpha_text});
  doc.legend(f.right() + 25, f.top, legend);
  if (itemsets != nullptr) draw_itemsets(doc, kHeight, threshold, *itemsets);
  return doc.finish();
}

bool write_null_plot(int fd, const double* sorted_min_pvalues, int J, int N,
                     int n, double alpha, double threshold,
                     const std::vector<ItemsetPoint>* itemsets) {
  return svg::write_document(fd, null_plot_svg(sorted_min_pvalues, J, N, n, alpha, threshold,
                                                itemsets));
}

}  // namespace permsig
