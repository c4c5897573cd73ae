/*
 * Gathers the results of a comparison into a flat ReportData and prints it as plain text or JSON.
 * One sequence of calls in write_report serves both layouts: Writer takes the punctuation from a
 * Layout, whose pieces are empty where plain text needs none. Text collects in the sink's buffer,
 * which is drained at line ends once it is large, so the caller must call the sink's finish()
 * afterwards to write the rest and learn of a failed write.
 */
#include "report.h"

#include <cmath>

#include "groundtruth.h"
#include "json_text.h"
#include "output.h"
#include "report_text.h"

namespace setaudit {

// A failed write is remembered in `ok_` and no later one is tried, so the output has no gap
// followed by more text. The buffer is emptied even then, which keeps it from growing for the rest
// of the report.
void ReportSink::drain() {
  if (ok_ && !buf_.empty()) ok_ = velora::write_all(fd_, buf_);
  buf_.clear();
}

ReportData report_data(const Comparison& c,
                       std::chrono::system_clock::time_point start,
                       std::string_view groundtruth,
                       std::string_view approximation) {
  ReportData d;
  d.starttime = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::seconds>(start));
  d.groundtruth = groundtruth;
  d.approximation = approximation;
  d.theta = c.approx.theta;
  d.eps = c.approx.eps;
  d.lb = c.approx.lb;
  d.orig = c.orig;
  d.tp = c.tp;
  d.fp = c.fp;
  d.possfp = c.possfp;
  d.nafp = c.approx.af.size();
  // With `possfp` at 0 this is a NaN or an infinity, which Writer::real turns into null in JSON.
  d.fpfrac = static_cast<double>(c.fp) / static_cast<double>(c.possfp);
  d.wrongeps = c.wrongeps;
  d.err = error_stats(c.errs, c.err_sum);
  // False negatives are stored by support; the report gives frequencies.
  d.fns = c.fn.sorted_entries();
  const double gsz = static_cast<double>(c.gsz);
  // A support of 30 in a dataset of 120 becomes 0.25. The `af` entries below are copied undivided.
  for (auto& e : d.fns) e.second /= gsz;
  d.nafps = c.approx.af.sorted_entries();
  return d;
}

std::string local_time_text(std::time_t t) {
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return std::string();
  char buf[64];
  const size_t n = std::strftime(buf, sizeof buf, "%F %T", &tm);
  return std::string(buf, n);
}

namespace {

// The pieces that tell the two layouts apart.
struct Layout {
  bool json;
  // `open_supp` and `close_supp` enclose the number of a list entry: key 1_2 with 0.25 is written
  // as 1_2(0.25) in plain text and as "1_2": 0.25 in JSON.
  std::string_view tab, quotes, comma, open_supp, close_supp;
};

const Layout kPlain{false, "", "", "", "(", ")"};
const Layout kJson{true, "\t", "\"", ",", ": ", ""};

class Writer {
 public:
  // `out_` refers to the sink's own buffer. Draining clears that string in place, so the reference
  // stays valid across lines.
  Writer(const Layout& l, ReportSink& sink) : l_(l), sink_(sink), out_(sink.text()) {}

  void real(double v) {
    // A JSON number can't be a NaN or an infinity.
    if (l_.json && !std::isfinite(v))
      out_ += "null";
    else
      append_real(out_, v);
  }

  void key(std::string_view k) {
    out_ += l_.tab;
    out_ += l_.quotes;
    out_ += k;
    out_ += l_.quotes;
    out_ += ": ";
  }
  void text_line(std::string_view k, std::string_view v) {
    key(k);
    if (l_.json) {
      jsontext::append_string(out_, v);
    } else {
      out_ += v;
    }
    end_line();
  }
  void count_line(std::string_view k, uint64_t v) {
    key(k);
    append_count(out_, v);
    end_line();
  }
  void real_line(std::string_view k, double v) {
    key(k);
    real(v);
    end_line();
  }
  void end_line() {
    out_ += l_.comma;
    newline();
  }
  void newline() {
    out_ += '\n';
    sink_.line_done();
  }

  void entries(const std::vector<std::pair<std::string_view, double>>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
      out_ += l_.tab;
      out_ += l_.tab;
      out_ += l_.quotes;
      out_ += list[i].first;  // digits, "_" and "*" only: no escaping needed
      out_ += l_.quotes;
      out_ += l_.open_supp;
      real(list[i].second);
      out_ += l_.close_supp;
      // JSON allows no comma after the last entry.
      if (i + 1 < list.size()) out_ += l_.comma;
      newline();
    }
  }

  std::string& out() { return out_; }

 private:
  const Layout& l_;
  ReportSink& sink_;
  std::string& out_;
};

}  // namespace

void write_report(const ReportData& d, bool json, ReportSink& sink) {
  const Layout& l = json ? kJson : kPlain;
  Writer w(l, sink);
  std::string& out = w.out();

  if (json) {
    out += "{";
    w.newline();
  } else {
    out += "## Compare FIs";
    w.newline();
    w.newline();
  }
  w.text_line("date", local_time_text(d.starttime));
  w.text_line("groundtruth", d.groundtruth);
  w.text_line("approximation", d.approximation);
  w.real_line("theta", d.theta);
  w.real_line("epsilon", d.eps);
  w.real_line("lb", d.lb);
  w.count_line("orig", d.orig);
  w.count_line("tp", d.tp);
  w.count_line("fn", d.fns.size());
  w.count_line("fp", d.fp);
  w.count_line("possfp", d.possfp);
  w.count_line("nafp", d.nafp);
  w.real_line("fpfrac", d.fpfrac);
  w.count_line("wrongeps", d.wrongeps);
  w.real_line("err_avg", d.err.avg);
  w.real_line("err_stdev", d.err.stdev);
  w.real_line("err_min", d.err.min);
  w.real_line("err_max", d.err.max);
  w.real_line("err_med", d.err.med);
  w.real_line("err_1q", d.err.q1);
  w.key("err_3q");
  w.real(d.err.q3);  // how this line ends depends on the lists

  if (!d.fns.empty()) {
    if (json) {
      out += l.comma;
      w.newline();
      out += "\t\"fns\": {";
      w.newline();
    } else {
      w.newline();
      w.newline();
      out += "### False Negatives";
      w.newline();
      w.newline();
    }
    w.entries(d.fns);
    if (json) {
      out += "\t}";
      // If a second list follows, its block supplies the comma and newline after this brace;
      // otherwise the line must end here.
      if (d.nafps.empty()) w.newline();
    }
  }
  if (!d.nafps.empty()) {
    // Ends whatever was written last. In JSON that is the err_3q line or the brace of "fns"; in
    // plain text it ends the err_3q line, or adds a blank line after the false negatives, whose
    // last entry has already ended its line.
    out += l.comma;
    w.newline();
    if (json) {
      out += "\t\"nafps\": {";
      w.newline();
    } else {
      if (d.fns.empty()) w.newline();
      out += "### Non-acceptable False Positives";
      w.newline();
      w.newline();
    }
    w.entries(d.nafps);
    if (json) {
      out += "\t}";
      w.newline();
    }
  }
  // Without lists err_3q is the last member, so its line ends without a comma.
  if (d.fns.empty() && d.nafps.empty()) w.newline();
  if (json) {
    out += "}";
    w.newline();
  }
}

}  // namespace setaudit
