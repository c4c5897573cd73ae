// setrank's command line: what each argument list asks for.
#include "command_line.h"

#include <getopt.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The flags and path of a row are compared only when parsed is kRun; the other rows leave them at
// their defaults.
struct Case {
  std::vector<std::string> args;  // after the program's name
  setrank::Parsed parsed;
  bool json = false, verbose = false;
  const char* path = nullptr;
};

TEST(SetrankCommandLine, EachArgumentListAsksForItsAction) {
  using P = setrank::Parsed;
  const std::vector<Case> cases = {
      {{"fis"}, P::kRun, false, false, "fis"},
      {{"-j", "-v", "fis"}, P::kRun, true, true, "fis"},
      {{"fis", "-j"}, P::kRun, true, false, "fis"},  // options may follow the operand
      {{"-jv", "fis"}, P::kRun, true, true, "fis"},
      {{"-h", "fis"}, P::kShortHelp},
      {{"--help"}, P::kLongHelp},
      {{"--version", "fis"}, P::kVersion},
      {{"-x", "fis"}, P::kWrongOption},
      {{"--verbose", "fis"}, P::kWrongOption},
      {{}, P::kWrongArgCount},
      {{"fis", "more"}, P::kWrongArgCount},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"setrank"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    // The pointers lead into the strings held by words, so words must not grow or change once this
    // loop has run.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    // A null ends argv as it does in main; argc is words.size() and does not count it.
    argv.push_back(nullptr);
    // With glibc, 0 also resets the place getopt keeps inside a cluster such as -jv, which setting
    // 1 would not.
    optind = 0;  // a fresh scan
    // Keeps getopt from printing messages of its own for the rows with wrong options.
    opterr = 0;
    setrank::Options o;
    const setrank::Parsed got = setrank::parse_command_line(static_cast<int>(words.size()), argv.data(), &o);
    const std::string trace = words.size() > 1 ? words[1] : "(none)";
    EXPECT_EQ(got, c.parsed) << trace;
    if (c.parsed != P::kRun) continue;
    EXPECT_EQ(o.json, c.json) << trace;
    EXPECT_EQ(o.verbose, c.verbose) << trace;
    EXPECT_STREQ(o.path, c.path) << trace;
  }
}

TEST(SetrankCommandLine, TheLongUsageIsTheShortOneAndMore) {
  const std::string s = setrank::usage("setrank"), l = setrank::long_usage("setrank");
  EXPECT_EQ(s.rfind("setrank: ", 0), 0u);
  EXPECT_NE(s.find("\nUSAGE: setrank [-hjv] fis\n"), std::string::npos);
  // Found at 0 means that the long text starts with the whole short one.
  EXPECT_EQ(l.rfind(s, 0), 0u);
  // The search starts at s.size(), so only text beyond the short usage counts.
  for (const char* line : {"\t--help : ", "\t--version : ", "\tfis : "})
    EXPECT_NE(l.find(line, s.size()), std::string::npos) << line;
}

}  // namespace
