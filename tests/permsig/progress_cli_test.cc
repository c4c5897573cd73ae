// The progress line of a search whose standard error is a terminal (a
// pseudo-terminal here): drawn and rewritten in place while the search
// runs, at most a few times a second, and erased at the end and when a
// signal ends the run, so that the terminal is left as it would be without
// it; never drawn by a job in the terminal's background, nor where
// standard error is a pipe or a file. The search is kept running by
// standard output: the test reads it only once the line has been drawn,
// and the report of 640 permutations does not fit in a pipe.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include "cli_util.h"
#include "terminal.h"

using namespace permsig_cli;
using testsupport::lines_drawn_in_place;
using testsupport::run_on_terminal;
using testsupport::terminal_screen;
using testsupport::TerminalRun;

namespace {

const std::vector<std::string> kArgs = {"640", "0.05", "1", "labels.txt", "trans.dat", "tmp.out", "0"};

std::vector<std::string> with_options(std::vector<std::string> options) {
  options.insert(options.end(), kArgs.begin(), kArgs.end());
  return options;
}

// Holds standard output until the line has been drawn `n` times.
std::function<bool(const std::string&)> drawn_times(size_t n) {
  return [n](const std::string& terminal) { return lines_drawn_in_place(terminal).size() >= n; };
}

// Every drawn line reads "D of 640 permutations, H:MM:SS elapsed" and, once
// D > 0, ", about H:MM:SS left"; D and the elapsed time never go back.
void expect_progress_lines(const std::vector<std::string>& lines, const std::string& where) {
  static const std::regex form(
      R"((\d+) of 640 permutations, (\d+):([0-5]\d):([0-5]\d) elapsed(, about \d+:[0-5]\d:[0-5]\d left)?)");
  long last_done = 0, last_elapsed = 0;
  for (const std::string& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, form)) << where << ": '" << line << "'";
    const long done = std::stol(m[1]);
    const long elapsed = std::stol(m[2]) * 3600 + std::stol(m[3]) * 60 + std::stol(m[4]);
    EXPECT_LE(done, 640) << where;
    EXPECT_EQ(m[5].matched, done > 0) << where << ": '" << line << "'";
    EXPECT_GE(done, last_done) << where;
    EXPECT_GE(elapsed, last_elapsed) << where;
    last_done = done;
    last_elapsed = elapsed;
  }
}

TEST(PermsigProgress, DrawnWhileTheSearchRunsAndErasedAtTheEnd) {
  for (const char* threads : {"1", "4"}) {
    Layout l;
    l.write("trans.dat", kTrans9);
    l.write("labels.txt", kLabels9);
    const std::vector<std::string> args = with_options({"-t", threads});
    const std::string where = std::string("-t ") + threads;
    TerminalRun how;
    how.hold_output_until = drawn_times(3);
    const auto t0 = std::chrono::steady_clock::now();
    RunResult r = run_on_terminal(l.copy_of_permsig(), args, l.work, how);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(r.status, 0) << where;
    const std::vector<std::string> lines = lines_drawn_in_place(r.err);
    ASSERT_GE(lines.size(), 3u) << where;
    expect_progress_lines(lines, where);
    EXPECT_NE(lines.front(), lines.back()) << where << ": not rewritten";
    // Four times a second, and some slack for a slow start.
    EXPECT_LE((double)lines.size(), 4 * wall + 2) << where << ", " << wall << " s";
    // Erased: the terminal shows what standard error holds without it.
    EXPECT_EQ(r.err.substr(r.err.size() - 4), "\r\033[K") << where;
    EXPECT_EQ(terminal_screen(r.err), "") << where;
    EXPECT_EQ(r.err.find('\n'), std::string::npos) << where;
    // Standard output, and standard error on a pipe or a file, as ever.
    RunResult piped = l.run(args);
    ASSERT_EQ(piped.status, 0) << where;
    EXPECT_EQ(piped.err, "") << where;
    EXPECT_EQ(with_times_masked(r.out), with_times_masked(piped.out)) << where;
    std::vector<std::string> sh_args = {"-c", "exec \"$0\" \"$@\" 2> err.txt", l.copy_of_permsig()};
    sh_args.insert(sh_args.end(), args.begin(), args.end());
    RunResult filed = testsupport::run_program("/bin/sh", sh_args, "", l.work);
    ASSERT_EQ(filed.status, 0) << where;
    EXPECT_EQ(read_file(l.work + "/err.txt"), "") << where;
    EXPECT_EQ(with_times_masked(filed.out), with_times_masked(piped.out)) << where;
  }
}

TEST(PermsigProgress, ASignalErasesTheLine) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    Layout l;
    l.write("trans.dat", kTrans9);
    l.write("labels.txt", kLabels9);
    TerminalRun how;
    how.hold_output_until = drawn_times(2);
    how.signal = sig;
    RunResult r = run_on_terminal(l.copy_of_permsig(), with_options({"-t", "2"}), l.work, how);
    const std::string where = "signal " + std::to_string(sig);
    EXPECT_TRUE(r.signaled) << where << ", status " << r.status;
    EXPECT_EQ(r.status, 128 + sig) << where;
    EXPECT_GE(lines_drawn_in_place(r.err).size(), 2u) << where;
    EXPECT_EQ(terminal_screen(r.err), "") << where << ": " << testing::PrintToString(r.err);
    EXPECT_FALSE(fs::exists(l.work + "/tmp.out")) << where;
  }
}

// A job in the background of its terminal's shell does not write over the
// shell's line: the same run as in the foreground, standard output held
// for a second, draws nothing.
TEST(PermsigProgress, NotDrawnByABackgroundJob) {
  for (TerminalRun::Job job : {TerminalRun::Job::kForeground, TerminalRun::Job::kBackground}) {
    Layout l;
    l.write("trans.dat", kTrans9);
    l.write("labels.txt", kLabels9);
    TerminalRun how;
    how.job = job;
    const auto t0 = std::chrono::steady_clock::now();
    how.hold_output_until = [t0](const std::string&) {
      return std::chrono::steady_clock::now() - t0 > std::chrono::milliseconds(1200);
    };
    RunResult r = run_on_terminal(l.copy_of_permsig(), with_options({}), l.work, how);
    const bool background = job == TerminalRun::Job::kBackground;
    ASSERT_EQ(r.status, 0) << background;
    if (background)
      EXPECT_EQ(r.err, "");
    else
      EXPECT_GE(lines_drawn_in_place(r.err).size(), 2u);
  }
}

}  // namespace
