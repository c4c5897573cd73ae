// permsig's report goes to standard output, which may be a full disk or a
// closed pipe: a write that fails must fail the run, not vanish in a buffer.
#pragma once

// Flushes standard output. If that or any earlier write to it failed, ends
// the process with status 1 and
// "Error in function <fn>: couldn't write to the standard output".
void flush_stdout(const char* fn);
