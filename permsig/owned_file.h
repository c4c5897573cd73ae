// The miner child that writes into the run's temporary file, and the end of
// a process that owns files. The files themselves (their identity, their
// removal at a failed exit and on SIGINT, SIGTERM or SIGHUP) are the run's
// files of output_file.h.
#pragma once

#include <sys/types.h>

#include <mutex>

namespace permsig {

// The child process running now (0: none), ended with SIGTERM when one of
// those signals ends this process, so that no child outlives a run that
// was stopped. Set by whoever starts and waits for the child, while
// holding child_start_lock from before the check of children_stopped to
// after the child's start.
extern volatile pid_t running_child;
extern std::mutex child_start_lock;
extern bool children_stopped;

// Ends the running child when a signal ends this process: installed with
// the first file of the run (outfile::on_signal). Safe in a signal handler.
void stop_running_child();

// What a signal that ends this process does before its files go
// (outfile::on_signal): stops the running child and erases the progress
// line (progress.h). Safe in a signal handler.
void on_ending_signal();

// For a process about to end from one thread while others go on until it
// does (without exit handlers, or with them running beside the others):
// stops the running child, keeps any other from starting (it holds
// child_start_lock from then on) and removes the run's files, as a signal
// would. Does it once; later calls return once it is done.
void stop_children_and_remove_files();

}  // namespace permsig
