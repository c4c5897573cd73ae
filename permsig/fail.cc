#include "fail.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "owned_file.h"
#include "progress.h"

namespace permsig {

namespace {

std::atomic<bool> ending{false};
thread_local bool ending_here = false;  // this thread is the one ending the run
void (*failure_end)() = nullptr;

}  // namespace

void set_failure_end(void (*end)()) { failure_end = end; }

void fail_run(const char* format, ...) {
  if (ending.exchange(true)) {
    // A failure found while ending the run (a file removal, the job's
    // end) has nothing left to add.
    if (ending_here) _exit(1);
    // Another thread is ending the run: nothing more is said.
    for (;;) pause();
  }
  ending_here = true;
  // The error line stands alone on a terminal.
  progress_erase_for_failure();
  va_list values;
  va_start(values, format);
  vfprintf(stderr, format, values);
  va_end(values);
  fflush(stderr);
  stop_children_and_remove_files();
  // The lines printed so far go out, as exit would write them.
  fflush(stdout);
  if (failure_end) failure_end();
  _exit(1);
}

}  // namespace permsig
