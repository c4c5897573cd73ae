// The phases of a permsig run, in the order the programs that run it
// (permsig, and permsig_mpi on every process of a shared search) call them:
// checks and reservations before anything is printed, the set-up, the
// first load, the search (the caller's), then the results, the listing,
// the picture and the profiling report; run_permsig runs them all.
#pragma once

#include <string>

#include "arguments.h"
#include "profile_report.h"

namespace permsig {

// Every check of the arguments and the input files, before anything is
// written to standard output, so that a run that cannot give a true answer
// prints nothing there; the miner is found and identified here too
// (identify_miner). `tmp_path` is the temporary file this process will
// use. Reads the labels for the whole run (get_N_n): N, n and `labels`.
void check_inputs(const Arguments& a, const char* tmp_path);

// The store's memory limit (-m), the reader's threads (-t) and -q.
void apply_settings(const Arguments& a);

// Reserves the temporary file `path` for the whole run (temp_file.h) and
// returns the copy of its name that the store keeps.
const char* reserve_run_temp_file(const std::string& path);

// Creates the output file `path` of the run (output_file.h) and returns its
// descriptor; it stays only if the process ends with status 0. A path that
// names an input file or another file of the run, or that cannot be
// opened, ends the process with status 1 and "Error in function main: the
// <what> <path> is an input file", "... is <other>" or "Error in function
// <opener> when opening file <path>".
int create_output_file(const char* path, const char* what, const char* other, const char* opener);

// Creates the -o table, the -p picture file and the -j summary file
// (output_file.h), so that a path that cannot be written fails the run
// before the search; none may be an input file, the temporary file or
// another of them. They stay only if the process ends with status 0.
void create_output_files(const Arguments& a);

// The start-up lines and the set-up: the permutations of the labels that
// check_inputs read, wy_init and the empty store, with the time stamps of
// the start and the initialisation.
// REQUIRES: check_inputs has run.
void start_run(const Arguments& a, const char* tmp_filename);

// The time stamps taken after the last permutation.
void end_search();

// The termination phase: the threshold, the listing (-o), the picture
// (-p), the seed block, the results, the summary (-j), the releases and
// the profiling report with `extra` added (profile_report.h); flushes
// standard output.
void finish_run(const Arguments& a, const ProfileExtra& extra);

// The run of permsig from its command line to the end of the process:
// every phase above, with `search` (given the number of threads of -t) as
// the search; permsig's is search_permutations (batch_search.h), with the
// progress line while it runs (progress.h). Exits
// with status 0, or ends the process as a phase fails.
[[noreturn]] void run_permsig(int argc, char** argv, void (*search)(int n_threads));

}  // namespace permsig
