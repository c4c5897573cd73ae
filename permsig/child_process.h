// Starting a child process (the miner) that cannot outlive the thread that
// started it: the child asks the kernel for SIGKILL when its parent thread
// ends (PR_SET_PDEATHSIG), so a run killed with SIGKILL, or ended by an
// error on another thread, leaves no miner behind to write into a file
// that is no longer its own.
//
// The child shares the parent's memory until it calls execve and the
// starting thread waits until then (clone with CLONE_VM | CLONE_VFORK, as
// posix_spawn does), so starting a child costs the same whatever the
// parent's resident size: no page table is copied.
#pragma once

#include <sys/types.h>

namespace permsig {

// What the child's standard input, output and error are: a descriptor of
// the parent (-1: inherited as it is). With `new_group` the child leads a
// process group of its own, so that kill(-pid, ...) reaches whatever it
// starts.
struct ChildSetup {
  int fd[3] = {-1, -1, -1};
  bool new_group = false;
};

// Starts `path` with the argument vector `argv` (null-terminated) and the
// process's environment. The child's signal handlers are back to their
// defaults (ignored signals stay ignored), its signal mask is the calling
// thread's. Returns the child's pid, or -1 with errno set when it could not
// be started (execve's error included; such a child has been waited for).
// The caller waits for the child it gets.
pid_t start_child(const char* path, char* const argv[], const ChildSetup& setup = ChildSetup());

}  // namespace permsig
