// Helpers for command-line tests: run a program as a child process with an
// argument vector (optionally under a memory or file size limit, or stopped
// by a signal), feed its standard input, and capture its standard output,
// standard error and exit status. Also small file utilities for fixtures,
// and snapshots of a folder to compare before and after a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
  int status = -1;        // exit status, or 128 + signal number if killed
  bool signaled = false;  // true if the child ended by a signal
  std::string out;        // everything written to standard output
  std::string err;        // everything written to standard error
};

// The argument vector of an exec: `first` (argv[0]), then `args`, then the
// null pointer; data() stays valid while the object lives.
class ArgVector {
 public:
  ArgVector(const std::string& first, const std::vector<std::string>& args) : texts_{first} {
    texts_.insert(texts_.end(), args.begin(), args.end());
    for (std::string& t : texts_) pointers_.push_back(t.data());
    pointers_.push_back(nullptr);
  }
  ArgVector(const ArgVector&) = delete;
  ArgVector& operator=(const ArgVector&) = delete;
  char* const* data() const { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

// Sets r->status and r->signaled from a child's wait status.
void record_wait_status(int wait_status, RunResult* r);

// Runs `exe` with `args` (argv[0] is `exe` unless `argv0` is given), in the
// directory `cwd` (the current one if empty), with `input` on standard input.
RunResult run_program(const std::string& exe,
                      const std::vector<std::string>& args,
                      const std::string& input = "",
                      const std::string& cwd = "",
                      const std::string& argv0 = "");

// As run_program (no input, argv[0] = exe), with the child's address space
// limited to `bytes` (RLIMIT_AS, set in the child before exec), so that an
// allocation beyond it fails. Meaningless under AddressSanitizer, whose
// shadow memory alone exceeds any small limit: see address_limits_work().
RunResult run_program_with_memory_limit(uint64_t bytes, const std::string& exe,
                                        const std::vector<std::string>& args,
                                        const std::string& cwd = "");
// The same with the limit in KiB (the unit of the shell's "ulimit -v").
RunResult run_with_address_limit(size_t kib, const std::string& exe,
                                 const std::vector<std::string>& args);

// As run_program (no input), with the child's file size limit (the soft
// RLIMIT_FSIZE) set to `bytes` and SIGXFSZ at its default action, so that
// a write past the limit kills the program unless it handles the signal;
// or with SIGXFSZ ignored (as after `trap '' XFSZ`), so that the write
// fails part-way with EFBIG.
RunResult run_program_with_file_size_limit(uint64_t bytes, const std::string& exe,
                                           const std::vector<std::string>& args,
                                           const std::string& cwd = "",
                                           bool ignore_xfsz = false);

// As run_program (no input), sending `sig` to the child as soon as
// `ready()` returns true (checked every millisecond, for 60 seconds at
// most, then the signal goes anyway; not at all if the child ends first).
// The child's output is read only after that, so a child that writes more
// than a pipe holds to standard output waits there until the signal.
RunResult run_program_and_signal(const std::string& exe, const std::vector<std::string>& args,
                                 const std::string& cwd, int sig,
                                 const std::function<bool()>& ready);

// False where an address-space limit can't be used: AddressSanitizer
// reserves terabytes of shadow memory at start-up, so a limited program
// never gets to run. Tests of allocation failures skip themselves then.
bool address_limits_work();

// Creates a fresh, empty directory under the system's temporary directory
// and returns its path. It is removed when the test process exits.
std::string make_temp_dir();

// Writes `content` to a new file of its own in a temporary directory (one
// per test process, removed when it exits) and returns its path; `stem`
// starts the file's name.
std::string write_temp_file(const std::string& content, const std::string& stem = "file");

// `s` repeated `n` times, for large fixtures.
std::string repeat(const std::string& s, size_t n);

// Writes `content` to `path`, replacing the file.
void write_file(const std::string& path, const std::string& content);

// Returns the whole content of `path`; empty if it can't be read.
std::string read_file(const std::string& path);

// The files under `dir` by relative path: a regular file's content, or
// "-> TARGET" for a symbolic link.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& dir);

// What differs from `was` in `is`, one line per file ("" if nothing).
std::string differences(const Snapshot& was, const Snapshot& is);

}  // namespace testsupport
