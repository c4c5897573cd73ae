// A small SVG writer for the toolkit's pictures: lines, polylines,
// rectangles and text, axes with ticks and labels, and a legend. The output
// depends only on the calls made: coordinates are written with two fixed
// decimals through snprintf (the "C" number format; no program of the
// toolkit sets a locale), so the same input gives the same bytes. Text is
// XML-escaped; bytes that are not valid UTF-8, and control characters, are
// replaced, so the document is always well-formed XML.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace svg {

// `v` with two decimals ("%.2f"); -0.00 is written 0.00.
std::string coord(double v);

// Appends `text` XML-escaped (& < > " ' as entities); a byte that does not
// start a valid UTF-8 sequence becomes U+FFFD, and so does a control
// character other than tab or line feed (XML 1.0 allows no others).
void append_escaped(std::string& out, std::string_view text);

// `text` cut to at most `max_chars` characters (UTF-8 sequences counted as
// one), the middle replaced by "...": for long paths in titles.
std::string shorten_middle(std::string_view text, size_t max_chars);

// A linear mapping of data values [lo, hi] onto pixels [px_lo, px_hi]
// (px_hi may be below px_lo, as for a y axis pointing up).
struct Scale {
  double lo = 0, hi = 1, px_lo = 0, px_hi = 1;
  double map(double v) const { return px_lo + (v - lo) / (hi - lo) * (px_hi - px_lo); }
};

// Ticks of an axis from 0 up: a step of 1, 2 or 5 times a power of ten such
// that at most `max_steps` steps reach `top` (> 0), and the axis end, the
// first multiple of the step at or above `top`. The step is at least
// `min_step` (1 for an axis of counts).
struct LinearTicks {
  double step = 1;
  double end = 1;
  int steps = 1;  // end = steps * step
};
LinearTicks linear_ticks(double top, int max_steps, double min_step = 0);

struct Stroke {
  const char* colour = "#000000";
  double width = 1;
  const char* dash = nullptr;  // stroke-dasharray, or none
};

enum class Anchor { kStart, kMiddle, kEnd };

struct Font {
  double size = 13;
  Anchor anchor = Anchor::kStart;
  bool bold = false;
  double rotate = 0;  // degrees about the text's anchor point
  const char* colour = "#000000";
};

// The fonts of a picture's centred title and subtitle lines.
inline Font title_font() {
  Font f;
  f.size = 16;
  f.bold = true;
  f.anchor = Anchor::kMiddle;
  return f;
}
inline Font subtitle_font() {
  Font f;
  f.size = 12;
  f.anchor = Anchor::kMiddle;
  f.colour = "#333333";
  return f;
}

// One entry of a legend: a filled box, a line or a dashed line, a dot, or
// nothing, then its text.
struct LegendEntry {
  enum Kind { kBox, kLine, kNone, kDot } kind = kBox;
  Stroke stroke;          // for lines
  const char* fill = "";  // for boxes and dots
  std::string text;
};

// The rectangle of the plotting area, in pixels from the top left corner.
struct Frame {
  double left = 0, top = 0, width = 0, height = 0;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
};

// A document under construction. Every element may carry a class name
// (empty: none), which tells the marks apart for readers and tests. The
// frame, its ticks, labels and the legend name their marks themselves
// ("frame", "xtick", "legend", ...), after `prefix` when one is given, so
// that two panels of one picture stay apart.
class Document {
 public:
  Document(int width, int height);

  void line(double x1, double y1, double x2, double y2, const Stroke& s,
            std::string_view cls = "");
  void polyline(const std::vector<double>& xy, const Stroke& s, std::string_view cls = "");
  void rect(double x, double y, double w, double h, const char* fill, const Stroke* s,
            std::string_view cls = "");
  void text(double x, double y, std::string_view content, const Font& f,
            std::string_view cls = "");
  // Round dots of `diameter` pixels centred on whole-pixel positions
  // (x, y), as one path of zero-length strokes: about ten bytes a dot.
  void dots(const std::vector<std::pair<int, int>>& xy, const char* colour, double diameter,
            std::string_view cls = "");

  // The frame's border, and the ticks along its bottom (x) or left (y)
  // edge: one tick and label per value, at `scale.map(value)`.
  void frame(const Frame& f, std::string_view prefix = "");
  void x_ticks(const Frame& f, const Scale& scale, const std::vector<double>& values,
               const std::vector<std::string>& labels, std::string_view prefix = "");
  void y_ticks(const Frame& f, const Scale& scale, const std::vector<double>& values,
               const std::vector<std::string>& labels, std::string_view prefix = "");
  // The axis labels: centred under the frame, and turned up left of it.
  void x_label(const Frame& f, std::string_view text, std::string_view prefix = "");
  void y_label(const Frame& f, std::string_view text, std::string_view prefix = "");

  // A legend with its top left corner at (x, y), one entry per row.
  void legend(double x, double y, const std::vector<LegendEntry>& entries,
              std::string_view prefix = "");

  // The whole document, closed.
  std::string finish();

 private:
  void open(std::string_view tag, std::string_view cls);
  void attr(std::string_view name, double v);
  void attr(std::string_view name, std::string_view v);
  void stroke(const Stroke& s);
  std::string out_;
};

// Writes all of `text` to `fd`; false if a write fails. The file is the
// caller's, created through output_file.h, which removes a partial picture
// when the run fails.
bool write_document(int fd, const std::string& text);

}  // namespace svg
