// permsig_mpi -r FILE: where each rank's time went, one line per rank.
#pragma once

#include <cstdio>
#include <vector>

#include "exchange.h"

namespace permsig {

// Creates the table's file, one of the run's output files (output_file.h,
// through create_output_file of driver.h): it must not be an input file
// or another file of the run, and stays only if the run succeeds. Ends the
// process with status 1 and one "Error in function main..." line if not.
FILE* create_rank_times_file(const char* path);

// Writes the table (a header line, then rank, batches and the figures of
// RankTimes, tab-separated, seconds with six decimals) to `f` and closes
// it; false when it could not be written.
bool write_rank_times(FILE* f, const std::vector<RankTimes>& ranks);

}  // namespace permsig
