/*
 * Builds an SVG picture as one growing string and hands it over at the end. The basic shapes each
 * write one whole element through open, attr and stroke; frames, ticks, labels and legends are
 * composed of those shapes, with a class prefix for their elements. Numbers go through coord and
 * text through append_escaped, which keeps the markup well formed. SVG paints in document order,
 * so a later call covers an earlier one: grid lines, for example, must be written before the data
 * that should lie over them.
 */
#include "svg_writer.h"

#include <cmath>
#include <cstdio>

#include "output.h"
#include "utf8.h"

namespace svg {

// snprintf returns the length the whole text would need, so 1e100 (104 characters) is caught here
// rather than cut short. A small negative such as -0.004 prints as "-0.00" and loses its sign.
std::string coord(double v) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%.2f", v);
  if (n < 0 || static_cast<size_t>(n) >= sizeof buf) return "0.00";  // beyond any picture
  std::string s(buf, static_cast<size_t>(n));
  if (s == "-0.00") s = "0.00";
  return s;
}

namespace {

// Length of the valid UTF-8 sequence starting at s[i] that is an XML
// character, or 0: U+FFFE and U+FFFF (EF BF BE, EF BF BF) are not.
size_t utf8_length(std::string_view s, size_t i) {
  const size_t len = utf8::sequence_length(s, i);
  if (len == 3 && static_cast<unsigned char>(s[i]) == 0xEF &&
      static_cast<unsigned char>(s[i + 1]) == 0xBF && static_cast<unsigned char>(s[i + 2]) >= 0xBE)
    return 0;
  return len;
}

const char* anchor_name(Anchor a) {
  switch (a) {
    case Anchor::kStart: return "start";
    case Anchor::kMiddle: return "middle";
    case Anchor::kEnd: return "end";
  }
  return "start";
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; ++i; continue;
      case '<': out += "&lt;"; ++i; continue;
      case '>': out += "&gt;"; ++i; continue;
      case '"': out += "&quot;"; ++i; continue;
      case '\'': out += "&apos;"; ++i; continue;
      default: break;
    }
    const unsigned u = static_cast<unsigned char>(c);
    // XML 1.0 does not allow these control characters even when escaped. A carriage return is
    // allowed there but is replaced here too; only tab and newline pass.
    if (u < 0x20 && c != '\t' && c != '\n') {
      out += kReplacement;
      ++i;
      continue;
    }
    // Valid characters are copied whole; a bad byte is replaced alone, so reading resumes at the
    // very next byte.
    const size_t len = utf8_length(text, i);
    if (len == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
}

std::string shorten_middle(std::string_view text, size_t max_chars) {
  // Start offsets of the characters (a byte that is not valid UTF-8 counts
  // as one character, as append_escaped replaces it by one).
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size();) {
    starts.push_back(i);
    const size_t len = utf8_length(text, i);
    i += len == 0 ? 1 : len;
  }
  if (starts.size() <= max_chars) return std::string(text);
  // Too short for dots with a character on each side, so the text is just cut. starts[max_chars]
  // exists, as there are more characters than that.
  if (max_chars < 5) return std::string(text.substr(0, starts[max_chars]));
  // With max_chars 10 and 20 characters, keep is 7, head 4 and tail 3: 4 + 3 dots + 3 makes 10. At
  // the least max_chars, 5, head and tail are 1 each, so both offsets stay inside starts.
  const size_t keep = max_chars - 3;
  const size_t head = (keep + 1) / 2, tail = keep - head;
  return std::string(text.substr(0, starts[head])) + "..." +
         std::string(text.substr(starts[starts.size() - tail]));
}

// Finds the smallest step of 1, 2, 5 or 10 times a power of ten that covers 0 to top in at most
// max_steps steps. For top 37, max_steps 5 and min_step 1, raw is 7.4 and power 1; steps of 1, 2
// and 5 need 37, 19 and 8, so 10 is taken, with 4 steps and end 40. A top that is zero, negative
// or not finite gives the default ticks. max_steps must be positive.
LinearTicks linear_ticks(double top, int max_steps, double min_step) {
  LinearTicks t;
  if (!(top > 0) || !std::isfinite(top)) return t;
  const double raw = top / max_steps;
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  // pow and log10 may land a hair off a power of ten.
  if (power * 10 <= raw) power *= 10;
  // From here power <= raw < 10 * power, so the last candidate, 10 * power, is always wide enough
  // for max_steps.
  if (power > raw) power /= 10;
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    t.step = m * power;
    if (t.step < min_step) continue;
    const double steps = std::ceil(top / t.step);
    if (steps <= max_steps) {
      t.steps = static_cast<int>(steps);
      break;
    }
  }
  // Reached when even the widest candidate is below min_step: top 0.3 with max_steps 5 and
  // min_step 1 tries 0.1 at most, then gets one step of 1.
  if (t.step < min_step) {
    t.step = min_step;
    t.steps = static_cast<int>(std::ceil(top / t.step));
  }
  if (t.steps < 1) t.steps = 1;
  t.end = t.steps * t.step;
  return t;
}

// The viewBox equals the size, so one unit of the coordinates is one pixel at the picture's own
// size. The white rectangle comes first to lie behind everything else.
Document::Document(int width, int height) {
  const std::string w = std::to_string(width), h = std::to_string(height);
  out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
         "\" viewBox=\"0 0 " + w + " " + h +
         "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\">\n"
         "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h +
         "\" fill=\"#ffffff\"/>\n";
}

// Leaves the start tag unclosed so that attributes can follow; the caller must end it with "/>",
// or with ">" and a closing tag. The tag itself is not escaped.
void Document::open(std::string_view tag, std::string_view cls) {
  out_ += '<';
  out_ += tag;
  if (!cls.empty()) attr("class", cls);
}

void Document::attr(std::string_view name, double v) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  out_ += coord(v);
  out_ += '"';
}

void Document::attr(std::string_view name, std::string_view v) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  append_escaped(out_, v);
  out_ += '"';
}

void Document::stroke(const Stroke& s) {
  attr("stroke", s.colour);
  attr("stroke-width", s.width);
  if (s.dash != nullptr) attr("stroke-dasharray", s.dash);
}

void Document::line(double x1, double y1, double x2, double y2, const Stroke& s,
                    std::string_view cls) {
  open("line", cls);
  attr("x1", x1);
  attr("y1", y1);
  attr("x2", x2);
  attr("y2", y2);
  stroke(s);
  out_ += "/>\n";
}

void Document::polyline(const std::vector<double>& xy, const Stroke& s,
                        std::string_view cls) {
  open("polyline", cls);
  out_ += " points=\"";
  // Takes x and y in pairs: {1, 2, 3} gives "1.00,2.00" and drops the odd value. Written as i + 1
  // < size, the test also holds for an empty vector, where size - 1 would wrap round.
  for (size_t i = 0; i + 1 < xy.size(); i += 2) {
    if (i > 0) out_ += ' ';
    out_ += coord(xy[i]);
    out_ += ',';
    out_ += coord(xy[i + 1]);
  }
  out_ += '"';
  // Without this SVG would fill the area under the line in black, its default.
  attr("fill", "none");
  stroke(s);
  out_ += "/>\n";
}

void Document::rect(double x, double y, double w, double h, const char* fill,
                    const Stroke* s, std::string_view cls) {
  open("rect", cls);
  attr("x", x);
  attr("y", y);
  attr("width", w);
  attr("height", h);
  attr("fill", fill);
  if (s != nullptr) stroke(*s);
  out_ += "/>\n";
}

void Document::text(double x, double y, std::string_view content, const Font& f,
                    std::string_view cls) {
  open("text", cls);
  attr("x", x);
  attr("y", y);
  attr("font-size", f.size);
  if (f.anchor != Anchor::kStart) attr("text-anchor", anchor_name(f.anchor));
  if (f.bold) attr("font-weight", "bold");
  // Turns about the text's own anchor point; with the angle alone it would turn about the
  // picture's origin and move away.
  if (f.rotate != 0)
    attr("transform", "rotate(" + coord(f.rotate) + " " + coord(x) + " " + coord(y) + ")");
  attr("fill", f.colour);
  out_ += '>';
  append_escaped(out_, content);
  out_ += "</text>\n";
}

// Draws all the points as one path of zero-length segments: {3, 4} and {5, 6} give "M3 4h0M5 6h0".
// The round caps make each a disc as wide as the stroke; with the default caps nothing would show.
void Document::dots(const std::vector<std::pair<int, int>>& xy, const char* colour,
                    double diameter, std::string_view cls) {
  open("path", cls);
  out_ += " d=\"";
  for (const auto& [x, y] : xy) {
    out_ += 'M';
    out_ += std::to_string(x);
    out_ += ' ';
    out_ += std::to_string(y);
    out_ += "h0";
  }
  out_ += '"';
  attr("fill", "none");
  stroke({colour, diameter, nullptr});
  attr("stroke-linecap", "round");
  out_ += "/>\n";
}

namespace {

std::string prefixed(std::string_view prefix, std::string_view cls) {
  std::string s(prefix);
  s += cls;
  return s;
}

}  // namespace

void Document::frame(const Frame& f, std::string_view prefix) {
  const Stroke s{"#000000", 1, nullptr};
  rect(f.left, f.top, f.width, f.height, "none", &s, prefixed(prefix, "frame"));
}

void Document::x_ticks(const Frame& f, const Scale& scale, const std::vector<double>& values,
                       const std::vector<std::string>& labels, std::string_view prefix) {
  const Stroke s{"#000000", 1, nullptr};
  Font font;
  font.size = 12;
  font.anchor = Anchor::kMiddle;
  for (size_t i = 0; i < values.size(); ++i) {
    const double x = scale.map(values[i]);
    line(x, f.bottom(), x, f.bottom() + 5, s, prefixed(prefix, "xtick"));
    // labels may be shorter than values; the ticks left over are drawn without text.
    if (i < labels.size())
      text(x, f.bottom() + 19, labels[i], font, prefixed(prefix, "xticklabel"));
  }
}

void Document::y_ticks(const Frame& f, const Scale& scale, const std::vector<double>& values,
                       const std::vector<std::string>& labels, std::string_view prefix) {
  const Stroke s{"#000000", 1, nullptr};
  const Stroke grid{"#e0e0e0", 1, nullptr};
  Font font;
  font.size = 12;
  font.anchor = Anchor::kEnd;
  for (size_t i = 0; i < values.size(); ++i) {
    const double y = scale.map(values[i]);
    // No grid line within half a pixel of the top or bottom, where it would fall on the frame's
    // edge.
    if (y > f.top + 0.5 && y < f.bottom() - 0.5)
      line(f.left, y, f.right(), y, grid, prefixed(prefix, "grid"));
    line(f.left - 5, y, f.left, y, s, prefixed(prefix, "ytick"));
    // y places the baseline of the text, so 4 more brings the middle of the 12-pixel digits about
    // level with the tick.
    if (i < labels.size()) text(f.left - 8, y + 4, labels[i], font, prefixed(prefix, "yticklabel"));
  }
}

void Document::x_label(const Frame& f, std::string_view t, std::string_view prefix) {
  Font font;
  font.anchor = Anchor::kMiddle;
  text(f.left + f.width / 2, f.bottom() + 42, t, font, prefixed(prefix, "xlabel"));
}

void Document::y_label(const Frame& f, std::string_view t, std::string_view prefix) {
  Font font;
  font.anchor = Anchor::kMiddle;
  // The text reads upwards, and its middle anchor keeps it centred on the frame's height.
  font.rotate = -90;
  text(f.left - 52, f.top + f.height / 2, t, font, prefixed(prefix, "ylabel"));
}

void Document::legend(double x, double y, const std::vector<LegendEntry>& entries,
                      std::string_view prefix) {
  const std::string key_class = prefixed(prefix, "legendkey");
  constexpr double kRow = 22;
  Font font;
  for (size_t i = 0; i < entries.size(); ++i) {
    const LegendEntry& e = entries[i];
    // The middle of the row: with y 100, entry 0 is at 111 and entry 1 at 133. Key and text are
    // both placed from it.
    const double cy = y + kRow * static_cast<double>(i) + kRow / 2;
    switch (e.kind) {
      case LegendEntry::kBox: {
        const Stroke edge{"#333333", 1, nullptr};
        rect(x, cy - 6, 18, 12, e.fill, &edge, key_class);
        break;
      }
      case LegendEntry::kLine:
        line(x, cy, x + 18, cy, e.stroke, key_class);
        break;
      case LegendEntry::kDot:
        // dots takes whole pixels, so the centre is rounded and may lie up to half a pixel off the
        // row's middle.
        dots({{static_cast<int>(std::lround(x + 9)), static_cast<int>(std::lround(cy))}}, e.fill,
             7, key_class);
        break;
      case LegendEntry::kNone:
        break;
    }
    text(x + 26, cy + 4.5, e.text, font, prefixed(prefix, "legend"));
  }
}

// Moves the text out, so this is the last call on a document: nothing may be drawn or finished
// after it.
std::string Document::finish() {
  out_ += "</svg>\n";
  return std::move(out_);
}

bool write_document(int fd, const std::string& text) { return velora::write_all(fd, text); }

}  // namespace svg
