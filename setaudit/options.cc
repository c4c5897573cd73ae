/*
 * Fills an Options from the command line and builds the usage texts. Each option sets its field as
 * soon as it is met, while the operands are stored only after the last option, so a result other
 * than kRun can leave `opts` partly filled.
 */
#include "options.h"

#include <getopt.h>

#include "cli.h"
#include "output.h"

namespace setaudit {

ParseResult parse_options(int argc, char** argv, Options& opts) {
  int c;
  while ((c = getopt_long(argc, argv, "hjJop:v", cli::kLongOptions, nullptr)) != -1) {
    switch (c) {
      case 'h': return ParseResult::kHelp;
      case cli::kHelpOption: return ParseResult::kLongHelp;
      case cli::kVersionOption: return ParseResult::kVersion;
      case 'j': opts.json_app = true; break;
      case 'J': opts.json_gro = true; break;
      case 'o': opts.json_out = true; break;
      case 'v': opts.verbose = true; break;
      // The colon after "p" in the option string makes getopt_long demand an argument; without one
      // it returns '?', which ends in kWrongOption.
      case 'p':
        opts.plot = true;
        opts.plot_path = optarg;
        break;
      default: return ParseResult::kWrongOption;
    }
  }
  // By now getopt_long has moved the operands behind the options: for `setaudit a b -j`, argc is 4
  // and optind is 2, which leaves the two operands.
  if (argc - optind != 2) return ParseResult::kWrongArgCount;
  opts.groundtruth = argv[optind];
  opts.approximation = argv[optind + 1];
  return ParseResult::kRun;
}

namespace {

std::string short_usage(const char* program) {
  const std::string p = program;
  return p + ": compare two collections of frequent itemsets\n" +
         "USAGE: " + p + " [-hjv] [-p FILE.svg] groundtruth approx\n" +
         "\t-h : print this message and exit\n"
         "\t-j : approx input is in JSON format\n"
         "\t-J : groundtruth input is in JSON format\n"
         "\t-o : output in JSON format\n"
         "\t-p FILE.svg : also draw the errors of the true positives in FILE.svg\n"
         "\t-v : print log messages to stderr during the execution\n";
}

}  // namespace

void usage(const char* program) { velora::write_err(short_usage(program)); }

std::string long_usage(const char* program) {
  return short_usage(program) +
         "\t--help : print this message on standard output and exit\n"
         "\t--version : print the program's name and version and exit\n"
         "\tgroundtruth : the exact collection of the whole dataset, in normal form\n"
         "\tapprox : the collection mined from a sample, with its minimum_frequency and "
         "eps lines, in normal form\n";
}

}  // namespace setaudit
