// What the command lines of every program of the toolkit share: the long
// options --help and --version (and, for the miners' parsers, the flags
// -h, --help and --version set), the rule that an argument reading as a
// negative number is an operand (so that a negative value is never taken
// for an option), and the message for an option that getopt_long refused,
// in the style of the miners' messages (fim_closed, setmine).
#pragma once

#include <getopt.h>
#include <sched.h>

#include <string>
#include <thread>

namespace cli {

// The long options --help and --version, given these values as their
// getopt_long results, and the miners' lines for them in the usage text.
enum LongOption { kHelpOption = 256, kVersionOption };
inline constexpr option kLongOptions[] = {{"help", no_argument, nullptr, kHelpOption},
                                          {"version", no_argument, nullptr, kVersionOption},
                                          {nullptr, 0, nullptr, 0}};
inline constexpr const char* kLongOptionLines =
    "\t--help : print this message and exit\n"
    "\t--version : print the program's name and version and exit\n";

// For getopt_long's result `result`: whether it asks for a text in place of
// a run, -h (the usage), --help (the usage and the long options' lines) or
// --version, which ends the parse; the matching flag is then set.
inline bool text_request(int result, bool* help, bool* long_help, bool* version) {
  bool* const flag = result == 'h' ? help
                     : result == kHelpOption ? long_help
                     : result == kVersionOption ? version : nullptr;
  if (flag) *flag = true;
  return flag != nullptr;
}

// True for an argument made of "-" and a number: "-" followed by a digit,
// or by a point and a digit ("-4", "-.5"). Such an argument is an operand,
// never an option, so parsing stops at it.
inline bool is_negative_number(const char* arg) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return arg[0] == '-' && (digit(arg[1]) || (arg[1] == '.' && digit(arg[2])));
}

// The error line for getopt_long's result `result` (':' for an option
// without its argument, anything else for an option it did not take):
// `optopt` and `written` (the argument as given) name the option, and an
// unknown one is followed by the usage `synopsis`.
inline std::string refused_option(int result, int optopt, const char* written,
                                  const std::string& synopsis) {
  if (result == ':')
    return std::string("Error: option -") + static_cast<char>(optopt) + " needs an argument";
  if (optopt == kHelpOption || optopt == kVersionOption)
    return std::string("Error: option '--") + (optopt == kHelpOption ? "help" : "version") +
           "' takes no argument";
  // An unknown or ambiguous long option has no option letter: it is named
  // as written.
  return "Error: unknown option '" +
         (optopt == 0 ? std::string(written) : std::string("-") + static_cast<char>(optopt)) +
         "'; usage: " + synopsis;
}

// The cores this process may run on (its affinity mask), at least 1.
inline int available_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

// The threads a run uses for -t `requested`: every available core for 0,
// else `requested` but at most the available cores (more would only share
// them).
inline int thread_count(int64_t requested) {
  const int cores = available_cores();
  return requested == 0 || requested > cores ? cores : static_cast<int>(requested);
}

}  // namespace cli
