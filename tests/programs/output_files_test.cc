// Every file a program creates (fim_closed OUTFILE, setmine -w, setaudit -p,
// permsig -o, -p and -j), against one table of cases: a write that fails
// part-way under a file size limit, into a new file, over an existing one
// or through a symbolic link; a full device; a path that names an input,
// directly or through a link, or another file of the run; a failure after
// the file is written; a signal while the file is open. A run that fails
// leaves its folder as it was, byte for byte (the inputs untouched, no
// partial file, a link kept and its target emptied); one that succeeds
// adds its file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli_util.h"
#include "test_text.h"
#include "run_program.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::RunResult;
using testsupport::differences;
using testsupport::Snapshot;
using testsupport::snapshot;
using testsupport::write_file;

// Below every created file of the fixtures, above everything else a
// program writes to a file.
constexpr uint64_t kFileLimit = 4096;

// Where a program runs: its folder (inputs in it) and its executable.
struct Fixture {
  std::string dir, exe;
  std::shared_ptr<permsig_cli::Layout> layout;  // for permsig
};

struct Program {
  const char* name;
  std::function<Fixture()> make;
  std::vector<std::string> args;  // "@OUT" stands for the file's path
  std::string input;              // an input, by its name in the folder
  std::string other_output;       // another file of the run ("": none)
  bool fails_later;  // standard output on a full device fails the run after the file exists
  // When the program waits with its file open, so that a signal finds it
  // there (null: it never does), and the arguments of such a run (empty:
  // `args`).
  std::function<bool(const Fixture&)> waiting;
  std::vector<std::string> waiting_args = {};
  // The file holds CPU times and memory peaks (a line each), which differ
  // from run to run.
  bool timed = false;
};

// The file without the lines that differ from run to run.
std::string comparable(const Program& p, const std::string& text) {
  if (!p.timed) return text;
  std::istringstream in(text);
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (line.find("cpu_seconds_") == std::string::npos && line.find("_kib\"") == std::string::npos)
      kept += line + "\n";
  return kept;
}

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

Fixture in_folder(const std::string& exe, const std::map<std::string, std::string>& files) {
  Fixture f{testsupport::make_temp_dir(), exe, nullptr};
  for (const auto& [name, content] : files) write_file(f.dir + "/" + name, content);
  return f;
}

std::string fim_closed_input() {
  std::string t;
  for (int i = 0; i < 3000; ++i) t += std::to_string(i % 7) + " 100\n";
  return t;
}

// Dense transactions whose closed itemsets take minutes to enumerate.
std::string fim_closed_slow_input() {
  std::mt19937 gen(3);
  std::string t;
  for (int i = 0; i < 1000; ++i) {
    for (int item = 0; item < 40; ++item)
      if (gen() % 2) t += std::to_string(item) + " ";
    t += "\n";
  }
  return t;
}

const std::string kSampleLine = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n";

// Labels that sixteen items follow closely: hundreds of significant
// itemsets at alpha 1, a table of over 20 KB.
Fixture permsig_fixture() {
  auto l = std::make_shared<permsig_cli::Layout>();
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> u(0, 1);
  std::string trans, labels;
  for (int t = 0; t < 40; t++) {
    const int label = t % 2;
    std::string line;
    for (int i = 1; i <= 12; i++) {
      if (u(gen) >= (label ? 0.8 : 0.15)) continue;
      if (!line.empty()) line += ' ';
      line += std::to_string(i);
    }
    trans += line + "\n";
    labels += std::to_string(label) + "\n";
  }
  l->write("trans.dat", trans);
  l->write("labels.txt", labels);
  // The stand-in miner, free of the file size limit set for permsig; it
  // waits (for a signal) when the test asks it to.
  l->script_miner("if [ -e stall ]; then : > ../miner-started; exec sleep 60; fi\n"
                  "ulimit -f unlimited || :\n"
                  "exec '" STANDIN_MINER_PATH "' \"$@\"",
                  permsig_cli::Layout::Script::own_with_limit);
  return Fixture{l->work, l->copy_of_permsig(), l};
}

bool permsig_waits(const Fixture& f) { return fs::exists(f.layout->root + "/miner-started"); }

const std::vector<std::string> kPermsigOperands = {"3", "1", "1", "labels.txt", "trans.dat",
                                                   "tmp.out", "0"};
std::vector<std::string> permsig_args(const std::string& option) {
  std::vector<std::string> args = {option, "@OUT"};
  args.insert(args.end(), kPermsigOperands.begin(), kPermsigOperands.end());
  return args;
}

const Program kPrograms[] = {
    {"fim_closed OUTFILE",
     [] {
       return in_folder(FIM_CLOSED_PATH,
                        {{"t.dat", fim_closed_input()}, {"slow.dat", fim_closed_slow_input()}});
     },
     {"1", "3000", "@OUT", "t.dat"},
     "t.dat",
     "",
     false,
     // The output file is opened before the search, which writes only
     // the lines of support 1 here, at its end.
     [](const Fixture& f) { return fs::exists(f.dir + "/out"); },
     {"1", "1", "@OUT", "slow.dat"}},
    {"setmine -w",
     [] { return in_folder(SETMINE_PATH, {{"t.dat", testsupport::repeat(kSampleLine, 300)}}); },
     {"-s", "3000", "-e", "0.1", "-w", "@OUT", "0.5", "t.dat"},
     "t.dat",
     "",
     true,
     // The sample is written whole before the collection, which is more
     // than a pipe holds: setmine waits to write it.
     [](const Fixture& f) {
       std::error_code ec;
       return fs::file_size(f.dir + "/out", ec) == 3000 * kSampleLine.size();
     }},
    {"setaudit -p",
     [] {
       return in_folder(SETAUDIT_PATH, {{"gt", "(4)\n1 (4)\n2 (1)\n3 (0)\n"},
                                        {"ap", "minimum_frequency: 0.5\neps: 0.25\n(4)\n1 (4)\n2 (2)\n"}});
     },
     {"-p", "@OUT", "gt", "ap"},
     "ap",
     "",
     true,
     nullptr},
    {"permsig -o", permsig_fixture, permsig_args("-o"), "labels.txt", "tmp.out", true,
     permsig_waits},
    {"permsig -p", permsig_fixture, permsig_args("-p"), "labels.txt", "tmp.out", true,
     permsig_waits},
    // 300 minima make a summary larger than the file size limit.
    {"permsig -j", permsig_fixture,
     {"-j", "@OUT", "300", "1", "1", "labels.txt", "trans.dat", "tmp.out", "0"}, "labels.txt", "tmp.out",
     true, permsig_waits, {}, true},
};

std::string describe(const RunResult& r) {
  return "status " + std::to_string(r.status) + ", standard error:\n" + r.err;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) v.push_back(line);
  return v;
}

class OutputFiles : public ::testing::TestWithParam<Program> {
 protected:
  // Runs the program with `path` for its file.
  RunResult run(const Fixture& f, const std::string& path, uint64_t file_limit = 0,
                bool ignore_xfsz = false) {
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args)
      if (a == "@OUT") a = path;
    if (file_limit)
      return testsupport::run_program_with_file_size_limit(file_limit, f.exe, args, f.dir,
                                                           ignore_xfsz);
    return testsupport::run_program(f.exe, args, "", f.dir);
  }
  // A failed run: status 1, one error line, the folder as `expected`.
  void expect_failed(const RunResult& r, const Fixture& f, const Snapshot& expected) {
    EXPECT_EQ(r.status, 1) << describe(r);
    const std::vector<std::string> errors = lines(r.err);
    ASSERT_EQ(errors.size(), 1u) << describe(r);
    EXPECT_EQ(errors[0].rfind("Error", 0), 0u) << errors[0];
    EXPECT_EQ(differences(expected, snapshot(f.dir)), "");
  }
};

TEST_P(OutputFiles, ARunThatSucceedsKeepsItsFileThroughALinkToo) {
  Fixture f = GetParam().make();
  RunResult r = run(f, "out");
  ASSERT_EQ(r.status, 0) << describe(r);
  // Larger than the file size limit below, so the writes there fail part-way.
  EXPECT_GT(fs::file_size(f.dir + "/out"), kFileLimit);
  const std::string made = read_file(f.dir + "/out");
  fs::remove(f.dir + "/out");
  write_file(f.dir + "/target", "an earlier result\n");
  fs::create_symlink("target", f.dir + "/out");
  r = run(f, "out");
  ASSERT_EQ(r.status, 0) << describe(r);
  EXPECT_TRUE(fs::is_symlink(f.dir + "/out"));
  EXPECT_EQ(comparable(GetParam(), read_file(f.dir + "/target")), comparable(GetParam(), made));
}

// Under a file size limit, with the signal of a write past it at its
// default action (which would kill a program that left it so) or ignored
// (the write fails with EFBIG, as on a full disk).
TEST_P(OutputFiles, AWriteThatFailsPartWayLeavesNoPartialFile) {
  enum Place { kNew, kExisting, kLink };
  const char* const kPlaces[] = {"a new file", "an existing file", "a link"};
  for (bool ignore_xfsz : {false, true}) {
    for (Place place : {kNew, kExisting, kLink}) {
      SCOPED_TRACE(std::string(kPlaces[place]) + (ignore_xfsz ? ", SIGXFSZ ignored" : ""));
      Fixture f = GetParam().make();
      if (place == kExisting) write_file(f.dir + "/out", "an earlier result\n");
      if (place == kLink) {
        write_file(f.dir + "/target", "an earlier result\n");
        fs::create_symlink("target", f.dir + "/out");
      }
      Snapshot expected = snapshot(f.dir);
      // The truncated file is removed; through a link, the target is emptied.
      if (place == kExisting) expected.erase("out");
      if (place == kLink) expected["target"] = "";
      expect_failed(run(f, "out", kFileLimit, ignore_xfsz), f, expected);
    }
  }
}

TEST_P(OutputFiles, AFullDeviceFailsTheRunAndStays) {
  Fixture f = GetParam().make();
  const Snapshot before = snapshot(f.dir);
  expect_failed(run(f, "/dev/full"), f, before);
  struct stat st;
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_P(OutputFiles, APathNamingAnInputOrAnotherFileIsRefused) {
  const Program& p = GetParam();
  std::vector<std::string> paths = {p.input, "./" + p.input, "alias"};
  if (!p.other_output.empty()) paths.push_back(p.other_output);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    Fixture f = p.make();
    fs::create_symlink(p.input, f.dir + "/alias");
    const Snapshot before = snapshot(f.dir);
    const RunResult r = run(f, path);
    EXPECT_EQ(r.out, "");
    expect_failed(r, f, before);
  }
}

TEST_P(OutputFiles, AFailureAfterTheFileIsWrittenRemovesIt) {
  const Program& p = GetParam();
  if (!p.fails_later) GTEST_SKIP() << "nothing can fail after the file is written";
  Fixture f = p.make();
  const Snapshot before = snapshot(f.dir);
  std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" > /dev/full", f.exe};
  for (const std::string& a : p.args) args.push_back(a == "@OUT" ? "out" : a);
  expect_failed(testsupport::run_program("/bin/sh", args, "", f.dir), f, before);
}

TEST_P(OutputFiles, ASignalRemovesTheFile) {
  const Program& p = GetParam();
  if (!p.waiting) GTEST_SKIP() << "the program never waits with its file open";
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    Fixture f = p.make();
    write_file(f.dir + "/stall", "");
    const Snapshot before = snapshot(f.dir);
    std::vector<std::string> args = p.waiting_args.empty() ? p.args : p.waiting_args;
    for (std::string& a : args)
      if (a == "@OUT") a = "out";
    bool waited = false;
    const RunResult r = testsupport::run_program_and_signal(f.exe, args, f.dir, sig, [&] {
      return waited = p.waiting(f);
    });
    ASSERT_TRUE(waited) << describe(r);
    EXPECT_EQ(r.status, 128 + sig) << describe(r);
    EXPECT_EQ(differences(before, snapshot(f.dir)), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, OutputFiles, ::testing::ValuesIn(kPrograms), testsupport::CaseName());

}  // namespace
