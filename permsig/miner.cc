#include "miner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "child_process.h"
#include "fail.h"
#include "owned_file.h"
#include "progress.h"
#include "standard_output.h"
#include "temp_file.h"

namespace permsig {

const char* tmp_filename_lcm = nullptr;
const char* trans_database_filename = nullptr;
int miner_threads = 1;

namespace {

constexpr const char* MINER_REL_PATH = "../permsig_brindle_cache/fim_closed";

// What the own miner's `--version` line begins with, and how long a miner
// has to write it.
constexpr char OWN_VERSION_PREFIX[] = "fim_closed ";
constexpr int PROBE_MILLISECONDS = 2000;

// The miner found by identify_miner, and whether it is the own one.
bool identified = false;
bool own = false;
std::string identified_exe;

// The command line of the run in progress; process-wide so that it stays
// reachable when a failed run ends the process.
std::string miner_exe;
std::vector<std::string> miner_args;
std::vector<char*> miner_argv;

bool is_executable_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// The places of the miner, in the order they are tried: relative to the
// working folder, then to the folder of the running executable (when that
// can be read).
std::vector<std::string> miner_places() {
  std::vector<std::string> places{MINER_REL_PATH};
  char buf[PATH_MAX];
  ssize_t len = readlink("/proc/self/exe", buf, sizeof buf);
  if (len <= 0 || (size_t)len >= sizeof buf) return places;
  std::string self(buf, (size_t)len);
  size_t slash = self.rfind('/');
  if (slash != std::string::npos) places.push_back(self.substr(0, slash + 1) + MINER_REL_PATH);
  return places;
}

// Runs `exe --version` and tells whether the first line it writes begins
// with OWN_VERSION_PREFIX. Only that many bytes are read; the miner and
// whatever it started are killed then, or after PROBE_MILLISECONDS.
bool answers_as_own(const std::string& exe) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) {
    close(out[0]);
    close(out[1]);
    return false;
  }
  std::string arg0 = exe, flag = "--version";
  char* argv[] = {arg0.data(), flag.data(), nullptr};
  ChildSetup setup;
  setup.fd[0] = null_fd;
  setup.fd[1] = out[1];
  setup.fd[2] = null_fd;
  setup.new_group = true;
  pid_t pid;
  {
    std::lock_guard<std::mutex> starting(child_start_lock);
    pid = start_child(exe.c_str(), argv, setup);
  }
  close(out[1]);
  close(null_fd);
  char head[sizeof OWN_VERSION_PREFIX - 1];
  size_t got = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PROBE_MILLISECONDS);
  while (pid > 0 && got < sizeof head) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd p = {out[0], POLLIN, 0};
    const int ready = poll(&p, 1, (int)left + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t k = read(out[0], head + got, sizeof head - got);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    got += (size_t)k;
  }
  close(out[0]);
  if (pid > 0) {
    // Before the wait, so that the group cannot be another one by then.
    kill(-pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  return got == sizeof head && memcmp(head, OWN_VERSION_PREFIX, sizeof head) == 0;
}

}  // namespace

std::string miner_path() {
  const std::vector<std::string> places = miner_places();
  if (is_executable_file(places[0]) || places.size() == 1) return places[0];
  return places[1];
}

void identify_miner(const char* fn) {
  if (identified) return;
  const std::vector<std::string> places = miner_places();
  std::string found;
  for (const std::string& p : places)
    if (found.empty() && is_executable_file(p)) found = p;
  if (found.empty()) {
    std::string looked = places[0];
    for (size_t k = 1; k < places.size(); k++) looked += " nor at " + places[k];
    fail_run("Error in function %s: no executable miner at %s\n", fn, looked.c_str());
  }
  identified_exe = found;
  own = answers_as_own(found);
  identified = true;
}

bool own_miner() { return own; }

void run_miner(const char* fn, int min_support, int max_support,
               const std::vector<std::string>& own_options, void (*while_running)()) {
  // What is printed so far goes out before the miner writes to the same
  // place, and a failed write stops the run before more work is done.
  flush_stdout(fn);
  fflush(stderr);
  const int64_t output_limit = prepare_temp_file();
  miner_exe = identified ? identified_exe : miner_path();
  miner_args.assign(1, miner_exe);
  if (own) {
    if (output_limit >= 0) {
      miner_args.push_back("-l");
      miner_args.push_back(std::to_string(output_limit));
    }
    miner_args.push_back("-t");
    miner_args.push_back(std::to_string(miner_threads));
    miner_args.insert(miner_args.end(), own_options.begin(), own_options.end());
  }
  miner_args.push_back(std::to_string(min_support));
  miner_args.push_back(std::to_string(max_support));
  miner_args.push_back(tmp_filename_lcm);
  miner_args.push_back(trans_database_filename);
  miner_argv.clear();
  for (std::string& a : miner_args) miner_argv.push_back(a.data());
  miner_argv.push_back(nullptr);
  pid_t pid;
  int status = 0;
  bool ok;
  // What the miner writes to a terminal of the progress line starts on a
  // line of its own.
  const ProgressHold hold(STDERR_FILENO);
  {
    // Waits here for good once the process is ending from another thread
    // (stop_children_and_remove_files keeps the lock).
    std::lock_guard<std::mutex> starting(child_start_lock);
    pid = start_child(miner_exe.c_str(), miner_argv.data());
    ok = pid > 0;
    if (ok) running_child = pid;
  }
  if (ok) {
    if (while_running) while_running();
    pid_t w;
    do {
      w = waitpid(pid, &status, 0);
    } while (w < 0 && errno == EINTR);
    running_child = 0;
    ok = w == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  if (!ok) {
    fail_run("Error in function %s: the miner %s failed\n", fn, miner_exe.c_str());
  }
  check_temp_file(fn, miner_exe.c_str());
}

void remove_miner_output() { empty_temp_file(); }

}  // namespace permsig
