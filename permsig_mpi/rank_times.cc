#include "rank_times.h"

#include <cstdio>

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
  const bool ok = !ferror(f);
  return fclose(f) == 0 && ok;
}
