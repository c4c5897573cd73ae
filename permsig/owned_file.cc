#include "owned_file.h"

#include <csignal>

#include "output_file.h"

namespace permsig {

volatile pid_t running_child = 0;
std::mutex child_start_lock;

void stop_running_child() {
  const pid_t child = running_child;
  if (child > 0) kill(child, SIGTERM);
}

void stop_children_and_remove_files() {
  // Once; the lock is kept: no child starts after this.
  static std::once_flag once;
  std::call_once(once, [] {
    child_start_lock.lock();
    stop_running_child();
    outfile::discard_all();
  });
}

}  // namespace permsig
