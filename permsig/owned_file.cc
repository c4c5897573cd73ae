#include "owned_file.h"

#include <csignal>

#include "output_file.h"
#include "progress.h"

namespace permsig {

volatile pid_t running_child = 0;
std::mutex child_start_lock;

void stop_running_child() {
  const pid_t child = running_child;
  if (child > 0) kill(child, SIGTERM);
}

void on_ending_signal() {
  stop_running_child();
  progress_erase_on_signal();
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
