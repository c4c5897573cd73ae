// CPU-time probes and the process-wide time stamps and accumulators of a
// permsig run. Every time figure permsig prints is CPU time (user plus
// system) from getrusage, never wall-clock time; the miner's time counts as
// children's time, visible only once it has been waited for.
//
// The driver sets the time_program_*, time_initialisation and
// time_termination values; the loaders (patterns.h) and the search (wy.h)
// only add to time_mining, time_fileio and time_minpval. All start at zero.
#pragma once

#include <cstdint>

namespace permsig {

// Scratch stamps, in seconds, shared by the driver and the loaders.
extern double tic, toc;

// Stamps of the driver: own and children's CPU time when the work starts
// and after the last permutation, and the own time of the initialisation
// and termination phases.
extern double time_program_init, time_program_init_ch;
extern double time_program_end, time_program_end_ch;
extern double time_initialisation;
extern double time_termination;

// Accumulators over the run: the miner runs (children's time), reading the
// miner's output and removing its file, and the cell counts and p-values of
// the search (own time, less the file reading inside it).
extern double time_mining;
extern double time_fileio;
extern double time_minpval;

// CPU time used so far by this process, and by all waited-for children, in
// seconds: (utime + stime seconds) + (utime + stime microseconds) * 1e-6.
// measureThreadTime is the same for the calling thread alone (all of the
// process while it has one thread).
double measureTime();
double measureTimeChildren();
double measureThreadTime();
// Raw ru_maxrss of this process and of the largest waited-for child
// (kilobytes on Linux), returned without conversion.
int64_t measurePeakMemory();
int64_t measurePeakMemoryChildren();

}  // namespace permsig
