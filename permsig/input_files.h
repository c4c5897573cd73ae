// Checks of permsig's two input files before the run. The miner reads the
// transactions file once per run, so it must be a file that reads the same
// every time: a pipe would be read by the first run only, and a named pipe
// could block for ever.
#pragma once

#include <cstdint>

namespace permsig {

// Ends the process with status 1 and "Error in function main: the <what>
// <path> is not a regular file" when `path` names anything else (checked
// without opening it). A path that does not exist passes: opening it gives
// the error then.
void require_regular_file(const char* what, const char* path);

// The number of transactions of the file by the miner's rules: its lines,
// where a last line without a line end counts unless it is empty. Read
// errors end the process ("Error in function count_transactions when
// opening file <path>" or "... while reading the file <path>").
int64_t count_transactions(const char* path);

}  // namespace permsig
