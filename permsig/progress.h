// The progress line of a search whose standard error is a terminal: one
// line there, "D of J permutations, H:MM:SS elapsed, about H:MM:SS left",
// rewritten in place (carriage return, then erase to the end of the line)
// four times a second by a thread of its own, and erased when the search
// ends, before a failure's error line and when a signal ends the process,
// so that the terminal is left with what standard error would hold
// without it. Where the file is not a terminal nothing is ever written.
//
// The search publishes the permutations reported with progress_count, one
// relaxed atomic addition; the drawing thread reads the count, so the
// search never waits for the line. The line is not drawn while the process
// is in the background of its terminal's shell, and is taken down while
// something else writes to that terminal (ProgressHold).
#pragma once

#include <atomic>
#include <cstdint>

namespace permsig {

extern std::atomic<int64_t> progress_done;  // permutations reported so far

// Adds `n` permutations to the count the line shows. Any thread.
inline void progress_count(int n) { progress_done.fetch_add(n, std::memory_order_relaxed); }

// Starts the line on `fd` for a search of `total` permutations, if `fd` is
// a terminal; the count starts at 0. Once per process.
void progress_start(int fd, int total);

// Stops the drawing thread and erases the line (the search is over).
void progress_end();

// Erases the line at once and keeps it from being drawn again: a failed run
// calls it before its error line. Any thread, any number of times.
void progress_erase_for_failure();

// The same for a signal handler: async-signal-safe (one write).
void progress_erase_on_signal();

// While one lives, the line is down, because `fd` (standard output, or
// the standard error a miner inherits) is a terminal too and is about to
// be written. Its end flushes standard output, and the line comes back at
// the next redraw. Nothing happens when the line is not shown or `fd` is
// not a terminal.
class ProgressHold {
 public:
  explicit ProgressHold(int fd);
  ~ProgressHold();
  ProgressHold(const ProgressHold&) = delete;
  ProgressHold& operator=(const ProgressHold&) = delete;

 private:
  bool held_ = false;
};

}  // namespace permsig
