// The command line of setaudit.
#pragma once

#include <string>

namespace setaudit {

struct Options {
  bool json_app = false;  // -j: the approximation is JSON
  bool json_gro = false;  // -J: the ground truth is JSON
  bool json_out = false;  // -o: JSON report
  bool verbose = false;   // -v: progress messages
  std::string groundtruth;
  std::string approximation;
};

enum class ParseResult { kRun, kHelp, kWrongOption, kWrongArgCount };

// Parses the options with getopt ("hjJov"; options may follow the operands)
// and takes the last two arguments as the operands. Stops at "-h" or at the
// first unknown option, for which getopt writes its own diagnostic.
ParseResult parse_options(int argc, char** argv, Options& opts);

// The usage text, written to standard error.
void usage(const char* program);

}  // namespace setaudit
