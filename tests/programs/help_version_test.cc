// --help and --version of every program: the usage on standard output with a
// line for every option and operand, and "NAME VERSION", both with status 0
// and nothing on standard error, whether given first or after options.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

using testsupport::run_program;

struct Program {
  const char* name;
  const char* path;
  // Every option and operand, as the usage lines name them.
  std::vector<std::string> listed;
  // Valid options to give before --help and --version.
  std::vector<std::string> options;
  bool short_help_on_stdout;  // where -h writes its text
};

const Program kPrograms[] = {
    {"setrank", SETRANK_PATH, {"-h", "-j", "-v", "--help", "--version", "fis"}, {"-jv"}, false},
    {"setaudit",
     SETAUDIT_PATH,
     {"-h", "-j", "-J", "-o", "-v", "--help", "--version", "groundtruth", "approx"},
     {"-j", "-Jo"},
     false},
    {"setmine",
     SETMINE_PATH,
     {"-h", "-j", "-s", "-e", "-r", "-w", "--help", "--version", "THETA", "TRANSFILE"},
     {"-j", "-s", "10"},
     true},
    {"setcode",
     SETCODE_PATH,
     {"-h", "-c", "-d", "-N", "-b", "-m", "--help", "--version", "INPUT", "PREFIX", "FILE"},
     {"table", "-N", "-b", "3"},
     true},
    {"fim_closed",
     FIM_CLOSED_PATH,
     {"-h", "-f", "-l", "--help", "--version", "MINSUP", "MAXSUP", "OUTFILE", "TRANSFILE"},
     {"-f", "items", "-l", "5"},
     true},
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

// The names a usage text lists: of every line "\tNAMES : what", each of the
// comma-separated NAMES up to its first space ("-s SIZE" names "-s").
std::vector<std::string> listed_names(const std::string& usage) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start < usage.size()) {
    size_t end = usage.find('\n', start);
    if (end == std::string::npos) end = usage.size();
    const std::string line = usage.substr(start, end - start);
    start = end + 1;
    const size_t colon = line.find(" : ");
    if (line.empty() || line[0] != '\t' || colon == std::string::npos) continue;
    std::string list = line.substr(1, colon - 1);
    for (size_t at = 0; at <= list.size();) {
      size_t comma = list.find(", ", at);
      if (comma == std::string::npos) comma = list.size();
      const std::string name = list.substr(at, comma - at);
      names.push_back(name.substr(0, name.find(' ')));
      at = comma + 2;
    }
  }
  return names;
}

std::vector<std::string> with(std::vector<std::string> args, const std::string& last) {
  args.push_back(last);
  return args;
}

class ProgramInfo : public ::testing::TestWithParam<Program> {};

TEST_P(ProgramInfo, HelpListsEveryOptionAndOperand) {
  const Program& p = GetParam();
  const auto short_help = run_program(p.path, {"-h"}, "", "", p.name);
  const std::string short_text = p.short_help_on_stdout ? short_help.out : short_help.err;
  ASSERT_EQ(short_help.status, 0);
  // First, after valid options, and before operands that are never read.
  std::string first_text;
  for (const auto& args : {std::vector<std::string>{"--help"}, with(p.options, "--help"),
                           std::vector<std::string>{"--help", "/nonexistent", "x"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto r = run_program(p.path, args, "", "", p.name);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    if (first_text.empty()) first_text = r.out;
    EXPECT_EQ(r.out, first_text);
  }
  // The text of -h, then more lines.
  EXPECT_EQ(first_text.substr(0, short_text.size()), short_text);
  const auto names = listed_names(first_text);
  for (const auto& name : p.listed) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end())
        << "no line for " << name << " in\n" << first_text;
  }
}

TEST_P(ProgramInfo, VersionIsNameAndVersion) {
  const Program& p = GetParam();
  for (const auto& args : {std::vector<std::string>{"--version"},
                           with(p.options, "--version"),
                           std::vector<std::string>{"--version", "--help"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto r = run_program(p.path, args, "", "", p.name);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(p.name) + " " TOOLKIT_VERSION "\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST_P(ProgramInfo, UnknownLongOptionOrFailedWriteIsAnError) {
  const Program& p = GetParam();
  // An unknown long option is named in the error line, as written.
  const auto bogus = run_program(p.path, {"--bogus", "a", "b"}, "", "", p.name);
  EXPECT_EQ(bogus.status, 1);
  EXPECT_EQ(bogus.out, "");
  EXPECT_NE(bogus.err.find("'--bogus'"), std::string::npos) << bogus.err;
  EXPECT_NE(bogus.err.find("Error: "), std::string::npos) << bogus.err;
  EXPECT_EQ(bogus.err.find('\0'), std::string::npos);
  // A long option that takes no argument, given one.
  const auto with_arg = run_program(p.path, {"--version=2"}, "", "", p.name);
  EXPECT_EQ(with_arg.status, 1);
  EXPECT_EQ(with_arg.out, "");
  EXPECT_NE(with_arg.err.find("--version"), std::string::npos) << with_arg.err;
  EXPECT_EQ(with_arg.err.find('\0'), std::string::npos);
  // Standard output that takes nothing.
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const auto r = run_program("/bin/sh", {"-c", "exec \"$0\" \"$1\" >/dev/full", p.path, option});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: "), std::string::npos) << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramInfo, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
