// The picture of `-p FILE.svg`: a histogram of the absolute frequency errors
// of the true positives, epsilon and epsilon / 2 (the bound `wrongeps`
// counts errors above) marked by labelled vertical lines, and the counts of
// the four classes (true positives, false negatives, acceptable and
// non-acceptable false positives) and `wrongeps` in the legend. When the
// ground truth ended before any itemset below lb, a note under the legend
// says that fp and nafp may then not be reliable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace setaudit {

struct Comparison;

struct ErrorPlotInput {
  std::string_view groundtruth, approximation;  // the paths, for the title
  double eps = 0;
  double lb = 0;
  uint64_t tp = 0, fn = 0, fp = 0, nafp = 0;
  uint64_t wrongeps = 0;              // errors of all matches above eps / 2
  bool ended_above_lb = false;        // the ground truth ends before lb
  const double* tp_errors = nullptr;  // tp values
};

// The input of the picture of `c`: the first c.tp errors of the comparison
// are those of the true positives (the frequent phase is read first).
// REQUIRES: `c` and the paths outlive the result.
ErrorPlotInput error_plot_input(const Comparison& c, std::string_view groundtruth,
                                std::string_view approximation);

// The picture as an SVG document. The x axis runs from 0 to a round value
// at or above 1.05 times the larger of epsilon and the largest error, with
// ticks at steps of 1, 2 or 5 times a power of ten; the bins are a quarter
// of a step wide, bin i holding the errors e with
// floor(e / width + 1e-9) = i (so rounding does not push an error that is
// a bin edge into the bin below; the last bin also holds the axis end). With no true positives the
// histogram is empty and a note in the plotting area says so.
std::string error_plot_svg(const ErrorPlotInput& in);

}  // namespace setaudit
