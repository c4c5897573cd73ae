/*
 * Runs a program with its standard error on a pseudo-terminal and its standard output on a pipe,
 * and works out what a terminal shows for the captured bytes. The child side of the fork takes the
 * terminal as its own and executes the program, while the parent polls both descriptors in one
 * loop until each has ended, and only then reaps the child. The two functions at the end work on
 * plain bytes, such as the `err` of a result, and need no terminal.
 */
#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace testsupport {

namespace {

// The child's side: the terminal, standard output and standard input in
// place, then the program, directly or in a process group of its own
// that is not the terminal's foreground group.
[[noreturn]] void start_child(int master, int slave, const int out_pipe[2], const std::string& cwd,
                              char* const* argv, TerminalRun::Job job) {
  // TIOCSCTTY is granted to a session leader that has no controlling terminal yet, so the new
  // session must come first.
  setsid();
  if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(126);
  const int null_fd = open("/dev/null", O_RDONLY);
  dup2(null_fd, 0);
  dup2(out_pipe[1], 1);
  dup2(slave, 2);
  for (int fd : {null_fd, master, slave, out_pipe[0], out_pipe[1]}) close(fd);
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
  // An ignored signal stays ignored across exec, so the default is restored in case the test
  // process ignores SIGPIPE.
  signal(SIGPIPE, SIG_DFL);
  if (job == TerminalRun::Job::kForeground) {
    execv(argv[0], argv);
    _exit(127);
  }
  // This process stays behind as session leader in the foreground group; its child moves to a new
  // group, which puts it in the background.
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    execv(argv[0], argv);
    _exit(127);
  }
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
  // Ends the same way as the program, so that the parent's wait status tells of the program
  // itself.
  if (WIFSIGNALED(st)) {
    signal(WTERMSIG(st), SIG_DFL);
    raise(WTERMSIG(st));
  }
  _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 126);
}

}  // namespace

RunResult run_on_terminal(const std::string& exe, const std::vector<std::string>& args,
                          const std::string& cwd, const TerminalRun& how) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  int out_pipe[2];
  if (pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  const ArgVector argv(exe, args);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) start_child(master, slave, out_pipe, cwd, argv.data(), how.job);
  // The parent's copies must go, or the reads below would never meet the end of the terminal or
  // the pipe.
  close(slave);
  close(out_pipe[1]);

  RunResult r;
  bool terminal_open = true, out_open = true;
  // Without a condition the pipe is read from the start, and the block that sends the signal is
  // never entered.
  bool reading_out = !how.hold_output_until;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buf[65536];
  while (terminal_open || out_open) {
    // A closed terminal or the time limit also ends the hold, so the loop can't wait forever on
    // the condition. The child is not reaped until after the loop, so `pid` still names it here.
    if (!reading_out && (!terminal_open || std::chrono::steady_clock::now() > give_up ||
                         how.hold_output_until(r.err))) {
      reading_out = true;
      if (how.signal && terminal_open) kill(pid, how.signal);
    }
    pollfd fds[2];
    int n = 0, term_i = -1, out_i = -1;
    if (terminal_open) { fds[n] = {master, POLLIN, 0}; term_i = n++; }
    if (out_open && reading_out) { fds[n] = {out_pipe[0], POLLIN, 0}; out_i = n++; }
    // The 100 ms limit lets the condition be asked again while the terminal is silent.
    if (poll(fds, (nfds_t)n, 100) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (term_i >= 0 && fds[term_i].revents) {
      const ssize_t k = read(master, buf, sizeof buf);
      if (k > 0) {
        r.err.append(buf, (size_t)k);
      } else if (k < 0 && errno == EINTR) {
        continue;
      } else {
        terminal_open = false;  // EIO: every descriptor of the terminal's other side is closed
      }
    }
    if (out_i >= 0 && fds[out_i].revents) {
      const ssize_t k = read(out_pipe[0], buf, sizeof buf);
      if (k > 0) r.out.append(buf, (size_t)k);
      else if (!(k < 0 && errno == EINTR)) out_open = false;
    }
  }
  close(master);
  close(out_pipe[0]);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
  record_wait_status(st, &r);
  return r;
}

std::string terminal_screen(const std::string& bytes) {
  std::vector<std::string> rows(1);
  size_t row = 0, col = 0;
  auto put = [&](char c) {
    std::string& line = rows[row];
    // A bare "\n" keeps the column, so the new row may be shorter than it: "ab\ncd" gives "ab",
    // then "  cd".
    if (line.size() < col) line.resize(col, ' ');
    if (col < line.size())
      line[col] = c;
    else
      line += c;
    col++;
  };
  for (size_t i = 0; i < bytes.size(); i++) {
    const char c = bytes[i];
    if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      if (++row == rows.size()) rows.emplace_back();
    } else if (c == '\033' && bytes.compare(i, 3, "\033[K") == 0) {
      if (rows[row].size() > col) rows[row].resize(col);
      // The loop's own increment skips the third byte of the sequence.
      i += 2;
    } else if ((unsigned char)c < 0x20 || c == 0x7f) {
      // Other escape sequences also land here: "\033[1m" shows as "^?[1m".
      put('^');
      put('?');
    } else {
      put(c);
    }
  }
  std::string screen;
  for (size_t k = 0; k < rows.size(); k++) {
    screen += rows[k];
    if (k + 1 < rows.size()) screen += "\n";
  }
  return screen;
}

std::vector<std::string> lines_drawn_in_place(const std::string& bytes) {
  std::vector<std::string> lines;
  for (size_t at = bytes.find('\r'); at != std::string::npos; at = bytes.find('\r', at + 1)) {
    const size_t end = bytes.find("\033[K", at);
    const size_t next = bytes.find('\r', at + 1);
    // The erase must come before the next carriage return and after at least one byte:
    // "\r10%\033[K\r\033[K" gives just "10%".
    if (end != std::string::npos && end > at + 1 && (next == std::string::npos || end < next))
      lines.push_back(bytes.substr(at + 1, end - at - 1));
  }
  return lines;
}

}  // namespace testsupport
