// permsig's command line: options, then the seven positional arguments
// J alpha sigma_lamp class_labels_file transactions_file tmp_filename seed.
//
// Every number is checked before the run starts: a value that is not of
// its form or out of its range ends the process with status 1 and one line
// "Error in function main: <name> must be ..., got '<argument>'" on
// standard error, before anything is written to standard output.
#pragma once

#include <cstdint>

namespace permsig {

struct Arguments {
  const char* significant_file = nullptr;  // -o FILE
  const char* plot_file = nullptr;         // -p FILE.svg
  const char* summary_file = nullptr;      // -j FILE.json
  const char* rank_times_file = nullptr;   // -r FILE (permsig_mpi only)
  const char* report_file = nullptr;       // -w FILE (permsig_mpi only): the report, not stdout
  int64_t memory_limit = -1;               // -m BYTES; -1: the memory available
  int n_threads = 1;                       // -t N, at most the available cores; -t 0: all of them
  bool quiet = false;                      // -q: no report lines per permutation
  int n_perm = 0;                          // J: 1 .. 2147483647
  double alpha = 0;                        // 0 < alpha <= 1
  int sigma_lamp = 0;                      // any 32-bit int; below 0 means 0
  const char* labels_file = nullptr;
  const char* transactions_file = nullptr;
  const char* tmp_filename = nullptr;
  int seed = 0;                            // any 32-bit int
  char** operands = nullptr;               // the seven positional arguments as typed
};

// Parses argv. Options come before the positional arguments; parsing stops
// at the first argument that is not an option, and at one that reads as a
// negative number, so that a negative J or sigma_lamp stays positional.
// An unknown option, or other than seven positional arguments (options
// after them count as arguments), print getopt's diagnostic (if any) and
// the usage line on standard output, status 1.
// --help prints the usage with a line per option and argument, --version
// "permsig VERSION", both on standard output with status 0.
// With `shared_search` (the MPI program) -r FILE and -w FILE are options too, and
// --help and --version name permsig_mpi.
Arguments parse_arguments(int argc, char** argv, bool shared_search = false);

// The forms of the numbers, exposed for the tests. A whole number is an
// optional sign and decimal digits, nothing else; it must lie in [lo, hi].
// A real is an optional sign, digits with an optional point and fraction
// (at least one digit), and an optional exponent.
bool parse_whole(const char* text, int64_t lo, int64_t hi, int64_t* value);
bool parse_real(const char* text, double* value);

}  // namespace permsig
