// The command line of setaudit: the option string "hjJop:v" and the long
// options --help and --version, parsed with getopt_long (which lets options
// follow the operands and writes its own diagnostic for an unknown option),
// then exactly two operands, the ground truth and the approximation; and the
// usage texts. Nothing here opens a file
// or ends the run: the driver acts on the ParseResult.
#pragma once

#include <string>

namespace setaudit {

struct Options {
  bool json_app = false;  // -j: the approximation is JSON
  bool json_gro = false;  // -J: the ground truth is JSON
  bool json_out = false;  // -o: JSON report
  bool verbose = false;   // -v: progress messages
  bool plot = false;      // -p FILE.svg: draw the picture
  std::string plot_path;  // into this file
  std::string groundtruth;
  std::string approximation;
};

enum class ParseResult { kRun, kHelp, kLongHelp, kVersion, kWrongOption, kWrongArgCount };

// Parses the options with getopt_long ("hjJop:v", --help, --version; options
// may follow the operands) and takes the last two arguments as the
// operands. Stops at "-h", "--help", "--version" or at the first unknown
// option, for which getopt_long writes its own diagnostic.
ParseResult parse_options(int argc, char** argv, Options& opts);

// The usage text of -h, written to standard error.
void usage(const char* program);

// The text of --help: that of -h, then the long options and the operands.
std::string long_usage(const char* program);

}  // namespace setaudit
