// permsig with the one-permutation-at-a-time search (computeMinPval), the
// reference of the batch search. Built with WHOLE_LEVELS, each level
// visits its whole interval and the interval's mirror (the literal walk),
// the reference of the walks that visit only each level's new supports.
#include "driver.h"
#include "labels.h"
#include "wy.h"

using namespace permsig;

namespace {

#ifdef WHOLE_LEVELS
constexpr LevelVisits kVisits = LevelVisits::kWholeInterval;
#else
constexpr LevelVisits kVisits = LevelVisits::kNewSupports;
#endif

void search_one_at_a_time(int /*n_threads*/) {
  for (j_perm = 0; j_perm < J; j_perm++) computeMinPval(kVisits);
}

}  // namespace

int main(int argc, char** argv) { run_permsig(argc, argv, search_one_at_a_time); }
