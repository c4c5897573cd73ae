// The command-line rules every program shares.
#include "cli.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only the start of the argument decides: a minus followed by a digit, or by a point and a digit.
// So "-12x" counts although it is no complete number, while "-." and "-e5" do not, because no
// digit follows where one is needed.
TEST(Cli, AnArgumentThatReadsAsANegativeNumberIsAnOperand) {
  const struct {
    const char* arg;
    bool negative;
  } cases[] = {
      {"-4", true},   {"-0", true},  {"-12x", true}, {"-.5", true}, {"-.5e3", true},
      {"-", false},   {"-.", false}, {"-.x", false}, {"-o", false}, {"--5", false},
      {"4", false},   {".5", false}, {"", false},    {"-e5", false},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::is_negative_number(c.arg), c.negative) << c.arg;
}

TEST(Cli, ARefusedOptionIsNamedAsGiven) {
  const std::string synopsis = "prog [-h] ARG";
  const struct {
    // A result of ':' stands for a missing argument and '?' for a refused option. An optopt of 0
    // carries no option, so the message for "--frobnicate" can take its name only from `written`.
    int result, optopt;
    const char* written;
    std::string message;
  } cases[] = {
      {':', 'f', "-f", "Error: option -f needs an argument"},
      {'?', 'x', "-x", "Error: unknown option '-x'; usage: prog [-h] ARG"},
      {'?', 0, "--frobnicate", "Error: unknown option '--frobnicate'; usage: prog [-h] ARG"},
      {'?', cli::kHelpOption, "--help=1", "Error: option '--help' takes no argument"},
      {'?', cli::kVersionOption, "--version=x", "Error: option '--version' takes no argument"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cli::refused_option(c.result, c.optopt, c.written, synopsis), c.message) << c.written;
}

TEST(Cli, HelpAndVersionRequestsEndTheParseWithTheirFlag) {
  const struct {
    int result;
    bool request, help, long_help, version;
  } cases[] = {
      {'h', true, true, false, false},
      {cli::kHelpOption, true, false, true, false},
      {cli::kVersionOption, true, false, false, true},
      {'j', false, false, false, false},
      {'?', false, false, false, false},
      {':', false, false, false, false},
      {-1, false, false, false, false},
  };
  for (const auto& c : cases) {
    // The flags start false for each row, so the checks below also catch a flag set by mistake: a
    // result that is no request, such as 'j' or -1, must leave all three false.
    bool help = false, long_help = false, version = false;
    EXPECT_EQ(cli::text_request(c.result, &help, &long_help, &version), c.request) << c.result;
    EXPECT_EQ(help, c.help) << c.result;
    EXPECT_EQ(long_help, c.long_help) << c.result;
    EXPECT_EQ(version, c.version) << c.result;
  }
}

}  // namespace
