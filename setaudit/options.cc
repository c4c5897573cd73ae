#include "options.h"

#include <unistd.h>

#include "output.h"

namespace setaudit {

ParseResult parse_options(int argc, char** argv, Options& opts) {
  int c;
  while ((c = getopt(argc, argv, "hjJov")) != -1) {
    switch (c) {
      case 'h': return ParseResult::kHelp;
      case 'j': opts.json_app = true; break;
      case 'J': opts.json_gro = true; break;
      case 'o': opts.json_out = true; break;
      case 'v': opts.verbose = true; break;
      default: return ParseResult::kWrongOption;
    }
  }
  if (argc - optind != 2) return ParseResult::kWrongArgCount;
  opts.groundtruth = argv[optind];
  opts.approximation = argv[optind + 1];
  return ParseResult::kRun;
}

void usage(const char* program) {
  const std::string p = program;
  velora::write_err(p + ": compare two collections of frequent itemsets\n" +
                    "USAGE: " + p + " [-hjv] groundtruth approx\n" +
                    "\t-h : print this message and exit\n"
                    "\t-j : approx input is in JSON format\n"
                    "\t-J : groundtruth input is in JSON format\n"
                    "\t-o : output in JSON format\n"
                    "\t-v : print log messages to stderr during the execution\n");
}

}  // namespace setaudit
