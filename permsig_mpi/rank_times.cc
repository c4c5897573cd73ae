/*
 * Creates and fills the table of times; a rank is its index in the vector, and the stream stays
 * open between the two calls until write_rank_times closes it.
 */
#include "rank_times.h"

#include <cstdio>
#include <cstdlib>

#include "driver.h"
#include "fail.h"

namespace permsig {

FILE* create_rank_times_file(const char* path) {
  const int fd = create_output_file(path, "time table file", "another output file", "main");
  FILE* f = fdopen(fd, "w");
  if (!f) {
    fail_run("Error in function main when opening file %s\n", path);
  }
  return f;
}

bool write_rank_times(FILE* f, const std::vector<RankTimes>& ranks) {
  fprintf(f,
          "rank\tbatches\tfirst_mining\tfirst_reading\tmining\treading\tcounting\tshuffles\t"
          "communication\tsearch_wall\n");
  for (size_t r = 0; r < ranks.size(); r++) {
    const RankTimes& t = ranks[r];
    fprintf(f, "%zu\t%d\t%f\t%f\t%f\t%f\t%f\t%f\t%f\t%f\n", r, t.batches, t.first_mining,
            t.first_reading, t.mining, t.reading, t.counting, t.shuffles, t.communication,
            t.search_wall);
  }
  // Read before fclose, which ends the stream. fclose comes first in the return so that it runs
  // even after an error, and its result catches a failed last flush.
  const bool ok = !ferror(f);
  return fclose(f) == 0 && ok;
}

}  // namespace permsig
