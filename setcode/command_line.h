// setcode's command line:
//
//   setcode table [-c COLUMN[=VALUE]] [-d DELIM] [-N] [-b K] [-m TOKEN] INPUT PREFIX
//   setcode baskets [-d DELIM] INPUT PREFIX
//   setcode names PREFIX.items FILE
//   setcode -h | --help | --version
//
// The command comes first, then its options, then its operands ("--" ends
// the options; an argument that reads as a negative number is an operand).
#pragma once

#include <cstdint>
#include <string>

namespace setcode {

enum class Command { kNone, kTable, kBaskets, kNames };

struct Options {
  Command command = Command::kNone;
  bool help = false;       // -h: usage() on standard output
  bool long_help = false;  // --help: long_usage()
  bool version = false;    // --version
  std::string class_arg;   // -c
  bool blank_delimiter = true;  // no -d given (baskets: runs of blanks)
  char delimiter = ',';         // -d
  bool no_header = false;       // -N
  uint32_t bins = 0;            // -b
  std::string missing = "?";    // -m
  std::string first, second;    // the two operands
};

// Parses argv. Throws Error on an unknown command or option, an option the
// command does not take, a bad value or a wrong operand count.
Options parse_command_line(int argc, char** argv);

std::string usage();
std::string long_usage();

}  // namespace setcode
