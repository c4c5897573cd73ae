// permsig_mpi -r FILE: where each rank's time went, one line per rank.
#pragma once

#include <cstdio>
#include <vector>

#include "exchange.h"

// Writes the table (a header line, then rank, batches and the figures of
// RankTimes, tab-separated, seconds with six decimals) to `f` and closes
// it; false when it could not be written.
bool write_rank_times(FILE* f, const std::vector<RankTimes>& ranks);
