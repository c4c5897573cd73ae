// CPU-time probes and the process-wide time stamps and accumulators.
#pragma once

#include <cstdint>

extern double tic, toc;
extern double time_program_init, time_program_init_ch;
extern double time_program_end, time_program_end_ch;
extern double time_initialisation;
extern double time_mining;
extern double time_fileio;
extern double time_minpval;
extern double time_termination;

// CPU time (user + system) used so far by this process, in seconds.
double measureTime();
// CPU time used so far by all waited-for children, in seconds.
double measureTimeChildren();
// Raw ru_maxrss of this process (kilobytes on Linux).
int64_t measurePeakMemory();
// Raw ru_maxrss of the largest waited-for child.
int64_t measurePeakMemoryChildren();
