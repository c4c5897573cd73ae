// What the miners' command lines (fim_closed, setmine) share: the long
// options and what getopt_long refused, as one FimError in their style.
#pragma once

#include <getopt.h>

#include <string>

#include "errors.h"

namespace fim {

// The long options --help and --version, given these values as their
// getopt_long results, and their lines in the usage text.
enum LongOption { kHelpOption = 256, kVersionOption };
inline constexpr option kLongOptions[] = {{"help", no_argument, nullptr, kHelpOption},
                                          {"version", no_argument, nullptr, kVersionOption},
                                          {nullptr, 0, nullptr, 0}};
inline constexpr const char* kLongOptionLines =
    "\t--help : print this message and exit\n"
    "\t--version : print the program's name and version and exit\n";

// Throws the error for getopt_long's result `result` (':' for an option
// without its argument, anything else for an option it did not take):
// `optopt` and `written` (the argument as given) name the option, and an
// unknown one is followed by the usage `synopsis`.
[[noreturn]] inline void refuse_option(int result, int optopt, const char* written,
                                       const std::string& synopsis) {
  if (result == ':')
    throw FimError(std::string("Error: option -") + static_cast<char>(optopt) +
                   " needs an argument");
  if (optopt == kHelpOption || optopt == kVersionOption)
    throw FimError(std::string("Error: option '--") +
                   (optopt == kHelpOption ? "help" : "version") + "' takes no argument");
  // An unknown or ambiguous long option has no option letter: it is named
  // as written.
  throw FimError("Error: unknown option '" +
                 (optopt == 0 ? std::string(written) : std::string("-") + static_cast<char>(optopt)) +
                 "'; usage: " + synopsis);
}

}  // namespace fim
