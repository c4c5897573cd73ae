// The external miner fim_closed as permsig runs it: where its executable
// lies, one run over a support range, and the removal of the file it writes.
//
// Every run writes into tmp_filename_lcm, the file reserved by temp_file.h,
// and reads trans_database_filename (both set by init_frequent_patterns).
// The caller empties the file once it has read it.
#pragma once

#include <string>
#include <vector>

namespace permsig {

// The two paths of every run: the miner's output file and the
// transactions file (which only the miner reads).
extern const char* tmp_filename_lcm;
extern const char* trans_database_filename;

// The miner executable to start: "../permsig_brindle_cache/fim_closed" if
// an executable file is there, else that path resolved against the
// directory of the running executable.
std::string miner_path();

// Finds the miner (miner_path) and asks it, once per process, whether it is
// the toolkit's own fim_closed: it runs `MINER --version` with standard
// input and error on /dev/null, in a process group of its own that is
// killed once its first line is in or after 2 s, and takes it for the own
// miner only when that line begins with "fim_closed ". Prints nothing. No
// executable file at any of the places looked at ends the process with
// status 1 and "Error in function <fn>: ..." naming every one of them.
void identify_miner(const char* fn);

// True when identify_miner has found the toolkit's own miner. Only that
// one is given the toolkit's options; any other miner (also one never
// identified) gets exactly the four arguments MINSUP MAXSUP OUTFILE
// TRANSFILE in every run.
bool own_miner();

// Threads of every run of the own miner (permsig's -t as resolved).
extern int miner_threads;

// Runs `fim_closed -l LIMIT -t THREADS OPTIONS... MINSUP MAXSUP TMPFILE
// TRANSFILE` (the own miner) or `MINER MINSUP MAXSUP TMPFILE TRANSFILE` (any other)
// with an argument vector (no shell) and waits for it; LIMIT, the most
// bytes it may write, leaves 1/16 of the free space of the temporary file's
// file system (no -l when that cannot be read). The miner is the
// identified one, else miner_path(); it is killed if the calling thread
// ends before it does (child_process.h). Standard output is flushed first
// (flush_stdout). A miner that cannot start, dies by a signal or exits
// non-zero ends the process with status 1 and
// "Error in function <fn>: the miner <path> failed"; so does one that
// leaves no output (check_temp_file).
// `while_running`, when given, runs once the miner has started, before
// the wait for it (other work of the process meanwhile).
// REQUIRES: both paths are set and the temporary file is reserved.
void run_miner(const char* fn, int min_support, int max_support,
               const std::vector<std::string>& own_options = {}, void (*while_running)() = nullptr);

// Empties the miner's output file once it has been read.
void remove_miner_output();

}  // namespace permsig
