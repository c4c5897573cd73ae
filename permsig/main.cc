// permsig: significance threshold for itemsets by Westfall-Young
// permutation testing over the closed itemsets mined by fim_closed.
#include <cstdlib>

#include "arguments.h"
#include "batch_search.h"
#include "driver.h"
#include "labels.h"
#include "patterns.h"
#include "wy.h"

int main(int argc, char** argv) {
  const Arguments args = parse_arguments(argc, argv);
  check_inputs(args, args.tmp_filename);
  apply_settings(args);
  const char* tmp_filename = reserve_run_temp_file(args.tmp_filename);
  create_output_files(args);
  start_run(args, tmp_filename);
  load_patterns_first(args.sigma_lamp);

#ifdef PERMSIG_SEQUENTIAL_SEARCH  // test build: the one-at-a-time search
  for (j_perm = 0; j_perm < J; j_perm++) computeMinPval();
#else
  search_permutations(args.n_threads);
#endif

  end_search();
  finish_run(args, ProfileExtra());
  exit(0);
}
