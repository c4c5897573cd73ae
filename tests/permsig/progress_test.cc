// The progress line against a failure and against standard output on the
// same terminal: in a child process whose standard error (and standard
// output) is a pseudo-terminal, the line is drawn, then a failed run's
// error line or a line of standard output comes, and the terminal must
// show that line alone.
#include "progress.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "fail.h"
#include "terminal.h"

using namespace permsig;
using testsupport::lines_drawn_in_place;
using testsupport::terminal_screen;

namespace {

struct ChildRun {
  int status = -1;
  std::string terminal;
};

// Runs `body` in a child process with standard error, and standard output
// if `stdout_too`, on a new pseudo-terminal of `columns` columns (0: the
// default); the child ends with status 0 when `body` returns.
ChildRun run_on_terminal(bool stdout_too, const std::function<void()>& body, unsigned short columns = 0) {
  int master, slave;
  struct winsize size = {};
  size.ws_row = 24;
  size.ws_col = columns;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, columns ? &size : nullptr), 0);
  fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(master);
    dup2(slave, STDERR_FILENO);
    if (stdout_too) dup2(slave, STDOUT_FILENO);
    close(slave);
    body();
    fflush(stdout);
    _exit(0);
  }
  close(slave);
  ChildRun r;
  char buf[4096];
  for (;;) {
    const ssize_t k = read(master, buf, sizeof buf);
    if (k > 0)
      r.terminal.append(buf, (size_t)k);
    else if (!(k < 0 && errno == EINTR))
      break;
  }
  close(master);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

TEST(Progress, AFailedRunErasesTheLineBeforeItsErrorLine) {
  const ChildRun r = run_on_terminal(false, [] {
    progress_start(STDERR_FILENO, 100);
    progress_count(7);
    usleep(600000);
    fail_run("Error in function test: it broke\n");
  });
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = lines_drawn_in_place(r.terminal);
  ASSERT_FALSE(lines.empty()) << testing::PrintToString(r.terminal);
  EXPECT_EQ(lines.back().rfind("7 of 100 permutations, 0:00:00 elapsed, about ", 0), 0u) << lines.back();
  EXPECT_EQ(terminal_screen(r.terminal), "Error in function test: it broke\n")
      << testing::PrintToString(r.terminal);
}

TEST(Progress, StandardOutputOnTheTerminalWritesWhileTheLineIsDown) {
  const ChildRun r = run_on_terminal(true, [] {
    progress_start(STDERR_FILENO, 100);
    usleep(400000);
    {
      const ProgressHold hold(STDOUT_FILENO);
      printf("Permutation=0 and more");
      printf(" of its line\n");
    }
    progress_count(1);
    usleep(400000);
    progress_end();
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(terminal_screen(r.terminal), "Permutation=0 and more of its line\n")
      << testing::PrintToString(r.terminal);
  // The line came back after it.
  const size_t printed = r.terminal.find("of its line");
  ASSERT_NE(printed, std::string::npos);
  const std::vector<std::string> after = lines_drawn_in_place(r.terminal.substr(printed));
  ASSERT_FALSE(after.empty()) << testing::PrintToString(r.terminal);
  EXPECT_EQ(after.back().rfind("1 of 100 permutations, ", 0), 0u) << after.back();
}

// A line that would wrap cannot be rewritten in place: it is cut to one
// column less than the terminal has.
TEST(Progress, ALineWiderThanTheTerminalIsCut) {
  const ChildRun r = run_on_terminal(
      false,
      [] {
        progress_start(STDERR_FILENO, 100);
        progress_count(7);
        usleep(400000);
        progress_end();
      },
      30);
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> lines = lines_drawn_in_place(r.terminal);
  ASSERT_FALSE(lines.empty()) << testing::PrintToString(r.terminal);
  for (const std::string& line : lines) EXPECT_EQ(line, "7 of 100 permutations, 0:00:0");  // 29 columns
  EXPECT_EQ(terminal_screen(r.terminal), "");
}

}  // namespace
