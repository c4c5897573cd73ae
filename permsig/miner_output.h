// Reader of the miner's output file, in two passes that fill the pattern
// store (patterns.h): the first counts the lines of every support and sizes
// the lists, the second copies every line into its list.
//
// Format: lines ended by "\n", one per closed itemset; fields separated by
// ","; a field is the decimal digits in it (every other byte is skipped and
// neither ends nor interrupts a number; no digit reads as 0). A line's
// support is its number of fields. Text after the last "\n" is not a line
// and is ignored. Both passes read the file in blocks (block_reader.h) and
// classify every byte by one table.
//
// The own miner's packed form (fim_closed -f packed), read when the caller
// allows it and the file begins with its magic: a 16-byte header that must
// name N and the index width of N (2 bytes up to 32768 transactions, else
// 4), then little-endian indices, the top bit set on the last one of every
// line. A line's support is its number of indices; bytes after the last
// line end are not a line. The same rules and messages hold as for text.
//
// A line that breaks the rules the store relies on ends the process with
// status 1 and "Error in function <routine> while reading the file <path>":
// more fields than N, a support outside the range asked of the miner or of
// a level already queried, an index not below N, an index repeated in one
// line, or a file that changed between the passes (the second pass must
// fill exactly the lists the first pass sized).
#pragma once

namespace permsig {

// First pass: adds the lines of every support to frq_cnt and creates the
// lists of every support not yet queried, all lists of one support in one
// block. The support of every line must lie in [min_support, max_support],
// the range the miner was run over. Before it allocates, the memory guard
// (memory_guard.h) checks the bytes these levels need. With `packed_ok` a
// file in the packed form is read as such (and so by the second pass).
// REQUIRES: init_frequent_patterns has run.
void allocate_space_next_read(const char* path, int min_support, int max_support,
                              bool packed_ok = false);

// Second pass: copies every line into the next list of its support, the
// k-th line of support s into list k of trans_per_frq[s]. A file of 8 MB
// or more is split at line starts (chosen by the first pass) and read by
// reader_threads threads, each stretch filling its lists from the counts
// of the lines before it.
// REQUIRES: allocate_space_next_read(path, ...) has just run on this file.
void load_transactions(const char* path);

// Threads of the second pass (permsig's -t); 1 reads on the calling thread.
// reader_cpu_seconds adds up the CPU time of the reader threads, which the
// calling thread's own time does not see.
extern int reader_threads;
extern double reader_cpu_seconds;

}  // namespace permsig
