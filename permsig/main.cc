// permsig: significance threshold for itemsets by Westfall-Young
// permutation testing over the closed itemsets mined by fim_closed.
#include "batch_search.h"
#include "driver.h"

using namespace permsig;

int main(int argc, char** argv) { run_permsig(argc, argv, search_permutations); }
