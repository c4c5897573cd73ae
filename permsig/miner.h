// The external miner fim_closed as permsig runs it: where its executable
// lies, one run over a support range, and the removal of the file it writes.
//
// Every run writes into tmp_filename_lcm, the file reserved by temp_file.h,
// and reads trans_database_filename (both set by init_frequent_patterns).
// The caller empties the file once it has read it.
#pragma once

#include <string>
#include <vector>

// The two paths of every run: the miner's output file and the
// transactions file (which only the miner reads).
extern const char* tmp_filename_lcm;
extern const char* trans_database_filename;

// The miner executable to start: "../permsig_brindle_cache/fim_closed" if
// an executable file is there, else that path resolved against the
// directory of the running executable.
std::string miner_path();

// Runs `fim_closed -l LIMIT EXTRA... MINSUP MAXSUP TMPFILE TRANSFILE` with
// an argument vector (no shell) and waits for it; LIMIT, the most bytes it
// may write, leaves 1/16 of the free space of the temporary file's file
// system (no -l when that cannot be read). Standard output is flushed first
// (flush_stdout). A miner that cannot start, dies by a signal or exits
// non-zero ends the process with status 1 and
// "Error in function <fn>: the miner <path> failed"; so does one that
// leaves no output (check_temp_file).
// `while_running`, when given, runs once the miner has started, before
// the wait for it (other work of the process meanwhile).
// REQUIRES: both paths are set and the temporary file is reserved.
void run_miner(const char* fn, int min_support, int max_support,
               const std::vector<std::string>& extra_args = {}, void (*while_running)() = nullptr);

// Empties the miner's output file once it has been read.
void remove_miner_output();
