// permsig's report goes to standard output, which may be a full disk or a
// closed pipe: a write that fails must fail the run, not vanish in a buffer.
#pragma once

namespace permsig {

// Flushes standard output. If that or any earlier write to it failed, ends
// the process with status 1 and
// "Error in function <fn>: couldn't write to the standard output", or,
// once the report goes to a file (report_to_file),
// "Error in function <fn> while writing the file <path>".
void flush_stdout(const char* fn);

// Sends standard output to `fd`, the file `path` created for the report
// (permsig_mpi -w), from now on. REQUIRES: nothing written to standard
// output yet.
void report_to_file(int fd, const char* path);

}  // namespace permsig
