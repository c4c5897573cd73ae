// How long starting the miner takes while permsig holds a large resident
// set: start_child (child_process.h, the way permsig starts it) against
// posix_spawn and fork + exec, each starting and waiting for the same
// program many times after GIB gibibytes have been written.
//
//   spawn_bench [GIB [RUNS [PROGRAM]]]   (defaults: 4, 200, /bin/true)
//
// Prints the median and the 90th percentile of one start and wait, in
// microseconds, for each way; the ways take turns, one run each per round.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"

extern char** environ;

using namespace permsig;

namespace {

void wait_for(pid_t pid) {
  int status;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    fprintf(stderr, "spawn_bench: the child failed\n");
    exit(1);
  }
}

struct Way {
  const char* name;
  pid_t (*start)(char* const* argv);
  std::vector<double> us;
};

pid_t with_start_child(char* const* argv) { return start_child(argv[0], argv); }

pid_t with_posix_spawn(char* const* argv) {
  pid_t pid;
  return posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

pid_t with_fork(char* const* argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[0], argv);
    _exit(127);
  }
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  const double gib = argc > 1 ? atof(argv[1]) : 4;
  const int runs = argc > 2 ? atoi(argv[2]) : 200;
  std::string program = argc > 3 ? argv[3] : "/bin/true";
  const size_t bytes = (size_t)(gib * (1ull << 30));
  char* held = static_cast<char*>(malloc(bytes ? bytes : 1));
  if (!held) {
    fprintf(stderr, "spawn_bench: no %zu bytes\n", bytes);
    return 1;
  }
  memset(held, 1, bytes);  // resident, page by page
  printf("resident: %.1f GiB, %d runs of %s\n", gib, runs, program.c_str());
  char* child_argv[] = {program.data(), nullptr};
  Way ways[] = {{"start_child", with_start_child, {}},
                {"posix_spawn", with_posix_spawn, {}},
                {"fork+exec", with_fork, {}}};
  // Rounds of one run of each way, so that the machine's load meets all;
  // the first of a round turns, since the one after fork + exec finds the
  // caches cold.
  for (int i = 0; i < runs; i++) {
    for (int k = 0; k < 3; k++) {
      Way& w = ways[(i + k) % 3];
      const auto t0 = std::chrono::steady_clock::now();
      wait_for(w.start(child_argv));
      w.us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  for (Way& w : ways) {
    std::sort(w.us.begin(), w.us.end());
    printf("%-12s median %9.1f us   p90 %9.1f us\n", w.name, w.us[w.us.size() / 2], w.us[w.us.size() * 9 / 10]);
  }
  volatile char keep = held[bytes / 2];
  (void)keep;
  free(held);
  return 0;
}
