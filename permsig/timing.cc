/*
 * Reads CPU time and peak memory from getrusage for the process, the calling thread or the
 * waited-for children, and defines the stamps and accumulators that the rest of the run sets.
 */
#include "timing.h"

#include <sys/resource.h>

namespace permsig {

double tic = 0, toc = 0;
double time_program_init = 0, time_program_init_ch = 0;
double time_program_end = 0, time_program_end_ch = 0;
double time_initialisation = 0;
double time_mining = 0;
double time_fileio = 0;
double time_minpval = 0;
double time_termination = 0;

namespace {

double cpu_seconds(int who) {
  struct rusage ru;
  getrusage(who, &ru);
  // Whole seconds added as integers, microseconds as doubles.
  return (double)(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         ((double)ru.ru_utime.tv_usec + (double)ru.ru_stime.tv_usec) * 0.000001;
}

int64_t peak_rss(int who) {
  struct rusage ru;
  getrusage(who, &ru);
  // This is a peak and never falls, so the difference of two readings is not the memory used
  // between them.
  return (int64_t)ru.ru_maxrss;
}

}  // namespace

double measureTime() { return cpu_seconds(RUSAGE_SELF); }
double measureThreadTime() { return cpu_seconds(RUSAGE_THREAD); }
double measureTimeChildren() { return cpu_seconds(RUSAGE_CHILDREN); }
int64_t measurePeakMemory() { return peak_rss(RUSAGE_SELF); }
int64_t measurePeakMemoryChildren() { return peak_rss(RUSAGE_CHILDREN); }

}  // namespace permsig
