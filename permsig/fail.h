// How a permsig run ends when it fails, on whichever thread the failure
// is found: the search's workers, the reader's threads and the main thread
// can fail at the same moment (a read error every reader finds, memory
// running out), and exit() called on two threads at once, or exit
// handlers and static destructors running while other threads still use
// what they tear down, is undefined.
//
// So the first failure alone ends the process: it erases the progress line
// (progress.h), writes its one line to standard error, stops the miner running (no other starts from then on)
// and removes the files registered with remove_on_signal (owned_file.h:
// the temporary file, and the -o and -p files of a run not completed),
// flushes what standard output holds, and ends the process with status 1
// without exit handlers or destructors (_exit). A failure on another
// thread after it writes nothing and waits for that end.
#pragma once

namespace permsig {

// Writes the line (a printf format and its values; the format ends with
// "\n") and ends the run as above. Safe on any thread, not in a signal
// handler.
[[noreturn]] void fail_run(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The last step of a failed run, in place of _exit(1), for a process that
// ends in a way of its own (permsig_mpi ends its MPI job there). `end`
// must not return. Set before any thread but the main one runs.
void set_failure_end(void (*end)());

}  // namespace permsig
