// setrank's command line: options -h, -j, -v, --help and --version (getopt,
// so options may follow the operand), then exactly one operand, the
// collection's path; and the two usage texts.
#pragma once

#include <string>

namespace setrank {

struct Options {
  bool json = false;           // -j: JSON input
  bool verbose = false;        // -v: log messages on standard error
  const char* path = nullptr;  // the collection
};

enum class Parsed {
  kRun,            // `Options` is complete
  kShortHelp,      // -h: usage() on standard error, status 0
  kLongHelp,       // --help: long_usage() on standard output, status 0
  kVersion,        // --version: "setrank VERSION" on standard output, status 0
  kWrongOption,    // getopt has printed its diagnostic
  kWrongArgCount,  // not exactly one operand
};

// Parses argv into `o`; the first option that ends the parse (-h, --help,
// --version, a wrong one) decides.
Parsed parse_command_line(int argc, char** argv, Options* o);

// The text of -h (for standard error) and of --help (for standard
// output: that of -h, the long options and the operand), with `name` the
// program as started.
std::string usage(const std::string& name);
std::string long_usage(const std::string& name);

}  // namespace setrank
