// The report of a comparison, plain or JSON: the last step of a run. The
// values it shows are built once from what the comparison returned
// (`report_data`), then written in either layout (`write_report`); both
// layouts carry the same keys in the same order. The lists are sorted by key.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stats.h"

namespace setaudit {

struct Comparison;

// The values of the report, in the order in which they are written.
struct ReportData {
  std::time_t starttime = 0;
  std::string_view groundtruth;
  std::string_view approximation;
  double theta = 0, eps = 0, lb = 0;
  uint64_t orig = 0, tp = 0, fp = 0, possfp = 0, nafp = 0, wrongeps = 0;
  double fpfrac = 0;
  ErrorStats err;
  // Key and frequency of each false negative and each non-acceptable false
  // positive, in the order in which they are written.
  std::vector<std::pair<std::string_view, double>> fns;
  std::vector<std::pair<std::string_view, double>> nafps;
};

// Collects the report text and hands it on in large pieces: to a file
// descriptor, or (with a negative one) kept whole for the caller.
class ReportSink {
 public:
  explicit ReportSink(int fd) : fd_(fd) {}
  std::string& text() { return buf_; }
  // Called after each line: writes out the text once it is large.
  void line_done() {
    if (fd_ >= 0 && buf_.size() >= kChunk) drain();
  }
  // Writes out what is left; false if any write failed.
  bool finish() {
    if (fd_ >= 0) drain();
    return ok_;
  }

 private:
  static constexpr size_t kChunk = size_t{1} << 16;
  void drain();
  int fd_;
  bool ok_ = true;
  std::string buf_;
};

// The report's values for the run that started at `start` and compared
// the files at the two paths: counts, fpfrac, the error statistics, and the
// lists of false negatives (as frequencies) and of non-acceptable false
// positives. REQUIRES: `c` and the paths outlive the result, which points
// into them.
ReportData report_data(const Comparison& c,
                       std::chrono::system_clock::time_point start,
                       std::string_view groundtruth,
                       std::string_view approximation);

// Writes the report of `d` to `sink`, the JSON layout if `json`.
void write_report(const ReportData& d, bool json, ReportSink& sink);

// `t` in local time as "%F %T".
std::string local_time_text(std::time_t t);

}  // namespace setaudit
