/*
 * Runs programs as child processes for the tests and collects their output, error text and exit
 * status. The run functions end up in run_child, most of them by way of a ChildSetup holding a
 * limit or a hook. It forks, sets up pipes and limits in the child, calls the hook, then moves
 * input and output through one poll loop and turns the wait status into a RunResult. Beside this
 * stand helpers for files, directory snapshots and temporary folders, whose removal at exit is
 * registered by the first make_temp_dir.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

// Whether this build runs under AddressSanitizer (GCC and Clang spell it
// differently).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

std::vector<std::string>& temp_dirs() {
  // Never destroyed, so the exit handler can still read it.
  static auto* dirs = new std::vector<std::string>;
  return *dirs;
}

// The process that first called make_temp_dir, or 0 before that; remove_temp_dirs compares itself
// with it.
pid_t& creator() {
  static pid_t pid = 0;
  return pid;
}

// Runs at exit; a forked child (a death test) leaves the folders alone.
void remove_temp_dirs() {
  if (getpid() != creator()) return;
  for (const auto& d : temp_dirs()) {
    // With an error code, a folder that can't be removed raises no filesystem exception inside the
    // exit handler.
    std::error_code ec;
    std::filesystem::remove_all(d, ec);
  }
}

// How run_child starts the child and what it does before reading its
// output.
struct ChildSetup {
  uint64_t as_limit = 0;     // RLIMIT_AS in bytes, when not 0
  uint64_t fsize_limit = 0;  // soft RLIMIT_FSIZE in bytes, when not 0
  bool ignore_xfsz = false;  // SIGXFSZ ignored rather than at its default
  // Called with the child's pid before its output is read; returns the
  // child's wait status if it has reaped the child, -1 if not.
  std::function<int(pid_t)> started;
};

// run_program, with the child set up as `setup` says.
RunResult run_child(const std::string& exe, const std::vector<std::string>& args,
                    const std::string& input, const std::string& cwd,
                    const std::string& argv0, const ChildSetup& setup) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe))
    throw std::runtime_error("pipe failed");
  // Built before the fork, so that the child has little left to do between fork and execv.
  const ArgVector argv(argv0.empty() ? exe : argv0, args);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The child must not keep in_pipe[1]: while it held that write end, its own standard input
    // would never reach end of file.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1],
                   err_pipe[0], err_pipe[1]})
      close(fd);
    // Status 126 stands for a failed setup step and 127 for a failed execv. _exit is used so that
    // the child neither runs the parent's exit handlers nor flushes its copied stdio buffers.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    if (setup.as_limit != 0) {
      // Soft and hard limit are both set, so an unprivileged program can't raise its limit again.
      rlimit lim{setup.as_limit, setup.as_limit};
      if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(126);
    }
    if (setup.fsize_limit != 0) {
      // The hard limit stays, so that a child of the program may raise
      // the soft one again.
      rlimit lim;
      if (getrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(126);
      lim.rlim_cur = setup.fsize_limit;
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(126);
      // An ignored signal stays ignored across execv. With SIG_IGN a write past the limit fails
      // with EFBIG; with SIG_DFL the signal ends the program.
      signal(SIGXFSZ, setup.ignore_xfsz ? SIG_IGN : SIG_DFL);
    }
    // As a shell starts it: this process ignores SIGPIPE for its own
    // writes, the program gets the default.
    signal(SIGPIPE, SIG_DFL);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  // The parent gives up the child's ends. If it kept the write ends of the output pipes, the reads
  // below would never see end of file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // A child may exit without reading its input; write then returns an error, which the loop
  // handles, instead of killing this process. The setting is process-wide and stays after the
  // call.
  signal(SIGPIPE, SIG_IGN);
  // Nothing is read or fed until the hook returns, so a child that fills an output pipe or waits
  // for input stays blocked during the hook.
  const int reaped = setup.started ? setup.started(pid) : -1;

  RunResult r;
  size_t written = 0;
  int in_fd = in_pipe[1];
  if (input.empty()) {
    // With no input the pipe is closed at once, so the child reads end of file.
    close(in_fd);
    in_fd = -1;
  } else {
    // A blocking write of a large input could wait for the child while the child waits for its
    // full output pipe to be read. Non-blocking writes take what fits and return to poll.
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  int open_fds = 2;
  bool out_open = true, err_open = true;
  char buf[65536];
  // Ends once both outputs are closed and the input is written or given up. A process the child
  // leaves behind with an output end open keeps the loop waiting.
  while (open_fds > 0 || in_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    // Closed streams get no slot, so positions shift; each index records where a stream landed
    // this round, or -1.
    if (out_open) { fds[n] = {out_pipe[0], POLLIN, 0}; out_i = n++; }
    if (err_open) { fds[n] = {err_pipe[0], POLLIN, 0}; err_i = n++; }
    if (in_fd >= 0) { fds[n] = {in_fd, POLLOUT, 0}; in_i = n++; }
    if (n == 0) break;
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Any event leads to a read, since a hang-up may come without POLLIN; a read of 0 bytes then
    // marks the stream closed.
    if (out_i >= 0 && fds[out_i].revents) {
      ssize_t k = read(out_pipe[0], buf, sizeof buf);
      if (k > 0) r.out.append(buf, k);
      else { out_open = false; --open_fds; }
    }
    if (err_i >= 0 && fds[err_i].revents) {
      ssize_t k = read(err_pipe[0], buf, sizeof buf);
      if (k > 0) r.err.append(buf, k);
      else { err_open = false; --open_fds; }
    }
    if (in_i >= 0 && fds[in_i].revents) {
      // An event without POLLOUT means the reading end is gone: k becomes -1 and the rest of the
      // input is dropped.
      ssize_t k = (fds[in_i].revents & POLLOUT)
                      ? write(in_fd, input.data() + written, input.size() - written)
                      : -1;
      if (k > 0) written += k;
      if (k <= 0 || written == input.size()) { close(in_fd); in_fd = -1; }
    }
  }
  close(out_pipe[0]);
  close(err_pipe[0]);
  int st = reaped;
  // A child the hook has reaped can't be waited for again. The mark is -1 because 0 is a real wait
  // status, that of a clean exit.
  if (reaped == -1)
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
  record_wait_status(st, &r);
  return r;
}

}  // namespace

// Death by a signal is reported as a shell does it: signal 9 gives status 137. Any other kind of
// wait status leaves r unchanged.
void record_wait_status(int wait_status, RunResult* r) {
  if (WIFEXITED(wait_status)) {
    r->status = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    r->signaled = true;
    r->status = 128 + WTERMSIG(wait_status);
  }
}

RunResult run_program(const std::string& exe,
                      const std::vector<std::string>& args,
                      const std::string& input, const std::string& cwd,
                      const std::string& argv0) {
  return run_child(exe, args, input, cwd, argv0, ChildSetup());
}

RunResult run_program_with_memory_limit(uint64_t bytes, const std::string& exe,
                                        const std::vector<std::string>& args,
                                        const std::string& cwd) {
  ChildSetup setup;
  setup.as_limit = bytes;
  return run_child(exe, args, "", cwd, "", setup);
}

RunResult run_program_with_file_size_limit(uint64_t bytes, const std::string& exe,
                                           const std::vector<std::string>& args,
                                           const std::string& cwd, bool ignore_xfsz) {
  ChildSetup setup;
  setup.fsize_limit = bytes;
  setup.ignore_xfsz = ignore_xfsz;
  return run_child(exe, args, "", cwd, "", setup);
}

RunResult run_program_and_signal(const std::string& exe, const std::vector<std::string>& args,
                                 const std::string& cwd, int sig,
                                 const std::function<bool()>& ready) {
  ChildSetup setup;
  // Checks about every millisecond whether the child has ended or ready() holds. After 60 seconds
  // the signal is sent anyway, so a condition that never comes true can't hang the test.
  setup.started = [&](pid_t pid) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      int st = 0;
      if (waitpid(pid, &st, WNOHANG) == pid) return st;  // ended by itself
      if (ready() || std::chrono::steady_clock::now() > give_up) break;
      usleep(1000);
    }
    // The child is not reaped yet, so its pid can't have passed to another process; run_child
    // waits for it later.
    kill(pid, sig);
    return -1;
  };
  return run_child(exe, args, "", cwd, "", setup);
}

RunResult run_with_address_limit(size_t kib, const std::string& exe,
                                 const std::vector<std::string>& args) {
  // Widened before multiplying: 32768 KiB gives 33554432 bytes.
  return run_program_with_memory_limit(uint64_t{kib} * 1024, exe, args);
}

// AddressSanitizer reserves a vast range of addresses for its shadow memory, so a program built
// with it can't start under a small limit.
bool address_limits_work() { return !kAddressSanitizer; }

std::string make_temp_dir() {
  static std::once_flag once;
  std::call_once(once, [] {
    temp_dirs();
    creator() = getpid();
    std::atexit(remove_temp_dirs);
  });
  std::string tmpl = (std::filesystem::temp_directory_path() / "clitest.XXXXXX").string();
  // mkdtemp replaces the X's in place, so tmpl holds the real name from here on.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  temp_dirs().push_back(tmpl);
  return tmpl;
}

std::string write_temp_file(const std::string& content, const std::string& stem) {
  // One folder serves all calls, and the count runs on across stems: "a" then "b" gives a0 and b1.
  static const std::string dir = make_temp_dir();
  static int count = 0;
  std::string path = dir + "/" + stem + std::to_string(count++);
  write_file(path, content);
  return path;
}

std::string repeat(const std::string& s, size_t n) {
  std::string r;
  r.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) r += s;
  return r;
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!f) throw std::runtime_error("can't write " + path);
}

// A file that can't be opened gives an empty string, just as an empty file does.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

Snapshot snapshot(const std::string& dir) {
  Snapshot s;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string name = e.path().lexically_relative(dir).string();
    // Links are tested first because is_regular_file follows them. Directories get no entry, so an
    // empty one leaves no trace in the snapshot.
    if (e.is_symlink())
      s[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      s[name] = read_file(e.path().string());
  }
  return s;
}

// An empty result means equal snapshots. New content of a changed file is shown only below 80
// bytes.
std::string differences(const Snapshot& was, const Snapshot& is) {
  std::string d;
  for (const auto& [name, content] : was) {
    const auto now = is.find(name);
    if (now == is.end())
      d += name + ": gone\n";
    else if (now->second != content)
      d += name + ": " + std::to_string(content.size()) + " bytes became " +
           std::to_string(now->second.size()) +
           (now->second.size() < 80 ? ": " + now->second : "") + "\n";
  }
  for (const auto& [name, content] : is)
    if (!was.count(name)) d += name + ": new, " + std::to_string(content.size()) + " bytes\n";
  return d;
}

}  // namespace testsupport
