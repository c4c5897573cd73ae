/*
 * Turns argv into Options and a Parsed verdict with getopt_long, and builds the two usage texts
 * around the program's name.
 */
#include "command_line.h"

#include <getopt.h>

#include "cli.h"

namespace setrank {

Parsed parse_command_line(int argc, char** argv, Options* o) {
  int opt;
  while ((opt = getopt_long(argc, argv, "hjv", cli::kLongOptions, nullptr)) != -1) {
    switch (opt) {
      case 'h': return Parsed::kShortHelp;
      case cli::kHelpOption: return Parsed::kLongHelp;
      case cli::kVersionOption: return Parsed::kVersion;
      case 'j': o->json = true; break;
      case 'v': o->verbose = true; break;
      default: return Parsed::kWrongOption;
    }
  }
  // optind is now the index of the first operand: for "setrank -j fis", argc is 3 and optind is 2,
  // which leaves the one operand required.
  if (argc - optind != 1) return Parsed::kWrongArgCount;
  // Points into argv, so it is valid only as long as argv is.
  o->path = argv[optind];
  return Parsed::kRun;
}

std::string usage(const std::string& name) {
  return name + ": sort itemsets in decreasing order of support\n" +
         "USAGE: " + name + " [-hjv] fis\n" +
         "\t-h : print this message and exit\n"
         "\t-j : JSON input (i.e., velora or fim_* were run with the '-j' flag)\n"
         "\t-v : print log messages to stderr during the execution\n";
}

std::string long_usage(const std::string& name) {
  // Starts from the short text, so a change to usage() shows in both.
  return usage(name) +
         "\t--help : print this message on standard output and exit\n"
         "\t--version : print the program's name and version and exit\n"
         "\tfis : the collection of frequent itemsets, plain text (JSON with -j)\n";
}

}  // namespace setrank
