#include "miner.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "fail.h"
#include "owned_file.h"
#include "standard_output.h"
#include "temp_file.h"

extern char** environ;

const char* tmp_filename_lcm = nullptr;
const char* trans_database_filename = nullptr;

namespace {

constexpr const char* MINER_REL_PATH = "../permsig_brindle_cache/fim_closed";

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

}  // namespace

std::string miner_path() {
  if (is_executable_file(MINER_REL_PATH)) return MINER_REL_PATH;
  std::string self;
  char buf[PATH_MAX];
  ssize_t len = readlink("/proc/self/exe", buf, sizeof buf);
  if (len <= 0 || (size_t)len >= sizeof buf) return MINER_REL_PATH;
  self.assign(buf, (size_t)len);
  size_t slash = self.rfind('/');
  if (slash == std::string::npos) return MINER_REL_PATH;
  return self.substr(0, slash + 1) + MINER_REL_PATH;
}

void run_miner(const char* fn, int min_support, int max_support,
               const std::vector<std::string>& extra_args, void (*while_running)()) {
  // What is printed so far goes out before the miner writes to the same
  // place, and a failed write stops the run before more work is done.
  flush_stdout(fn);
  fflush(stderr);
  const int64_t output_limit = prepare_temp_file();
  miner_exe = miner_path();
  miner_args.assign(1, miner_exe);
  if (output_limit >= 0) {
    miner_args.push_back("-l");
    miner_args.push_back(std::to_string(output_limit));
  }
  miner_args.insert(miner_args.end(), extra_args.begin(), extra_args.end());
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
  {
    // Waits here for good once the process is ending from another thread
    // (stop_children_and_remove_files keeps the lock).
    std::lock_guard<std::mutex> starting(child_start_lock);
    ok = posix_spawn(&pid, miner_exe.c_str(), nullptr, nullptr, miner_argv.data(), environ) == 0;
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
