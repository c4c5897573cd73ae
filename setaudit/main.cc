// setaudit: compares an approximate collection of frequent itemsets with the
// exact one (the ground truth) and writes a report of counts and errors.
//
// The data flows one way: options; open the ground truth, then the
// approximation; read the approximation; match the ground truth against it,
// which returns the comparison; build the report from the comparison and
// write it; with -p, draw the picture before the report. Every failure is one "Error: " line on standard error and
// status 1, with nothing on standard output; the picture of a run that
// fails (the report's write included) or is stopped by a signal is removed.
#include <unistd.h>

#include <chrono>
#include <new>
#include <utility>

#include "approximation.h"
#include "error_plot.h"
#include "groundtruth.h"
#include "line_reader.h"
#include "options.h"
#include "output.h"
#include "output_file.h"
#include "report.h"
#include "svg_writer.h"

namespace {

int fail(std::string_view message) {
  velora::write_err(std::string(message) + "\n");
  return 1;
}

// Creates the picture file and writes `svg` to it. The file stays only if
// the run succeeds (output_file.h).
bool write_picture(const std::string& path, const std::string& svg) {
  const outfile::Created file = outfile::create(path.c_str());
  if (file.fd < 0) return false;
  const bool written = svg::write_document(file.fd, svg);
  return ::close(file.fd) == 0 && written;
}

int run(int argc, char** argv, std::chrono::system_clock::time_point start) {
  using namespace setaudit;
  Options opts;
  const ParseResult result = parse_options(argc, argv, opts);
  switch (result) {
    case ParseResult::kHelp:
      usage(argv[0]);
      return 0;
    case ParseResult::kLongHelp:
    case ParseResult::kVersion: {
      const std::string text = result == ParseResult::kLongHelp
                                   ? long_usage(argv[0])
                                   : "setaudit " TOOLKIT_VERSION "\n";
      return velora::write_all(1, text) ? 0 : fail("Error: can't write to standard output.");
    }
    case ParseResult::kWrongOption:
      return fail("Error: wrong option.");
    case ParseResult::kWrongArgCount:
      return fail("Error: wrong number of arguments");
    case ParseResult::kRun:
      break;
  }

  velora::LineReader g, a;
  if (!g.open(opts.groundtruth))
    return fail("Error: can't open the groundtruth file.");
  if (!a.open(opts.approximation))
    return fail("Error: can't open the approximation file.");
  // The picture replaces its file: never one of the inputs.
  outfile::add_input(opts.groundtruth.c_str());
  outfile::add_input(opts.approximation.c_str());
  if (opts.plot && outfile::clash(opts.plot_path.c_str()) != outfile::Clash::kNone)
    return fail("Error: the picture file must not be an input file.");

  const Log log{opts.verbose};
  try {
    Approximation approx =
        read_approximation(a, opts.approximation, opts.json_app, log);
    const Comparison cmp = match_groundtruth(g, opts.groundtruth, opts.json_gro, log,
                                             std::move(approx));
    // The picture first: a file that can't be written fails the run
    // before anything goes to standard output.
    if (opts.plot &&
        !write_picture(opts.plot_path,
                       error_plot_svg(error_plot_input(cmp, opts.groundtruth, opts.approximation))))
      return fail("Error: can't write the picture file.");
    ReportSink sink(1);
    write_report(report_data(cmp, start, opts.groundtruth, opts.approximation),
                 opts.json_out, sink);
    if (!sink.finish()) return fail("Error: can't write the report.");
  } catch (const InputError& e) {
    return fail(e.what());
  } catch (const std::bad_alloc&) {
    return fail("Error: out of memory.");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::system_clock::now();
  return run(argc, argv, start);
}
