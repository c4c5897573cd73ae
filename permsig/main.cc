// permsig: significance threshold for itemsets by Westfall-Young
// permutation testing over the closed itemsets mined by fim_closed.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver.h"
#include "labels.h"
#include "patterns.h"
#include "timing.h"
#include "wy.h"

namespace {

// True when both paths exist and name the same file.
bool same_file(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8) {
    printf("PERMSIG: J alpha sigma_lamp class_labels_file transactions_file tmp_filename seed\n");
    exit(1);
  }
  // Numbers are read as strtol/strtod read them; no validation.
  int n_perm = (int)strtol(argv[1], nullptr, 10);
  double target_fwer = strtod(argv[2], nullptr);
  int sigma_lamp = (int)strtol(argv[3], nullptr, 10);
  const char* class_labels_file = argv[4];
  const char* transactions_file = argv[5];
  // Held for the whole run; the pattern store keeps a pointer to it.
  static std::string tmp_filename;
  tmp_filename = argv[6];
  int user_seed = (int)strtol(argv[7], nullptr, 10);
  // The temporary file is removed before and after every miner run: it must
  // never be one of the input files.
  if (same_file(argv[6], class_labels_file) || same_file(argv[6], transactions_file)) {
    fprintf(stderr, "Error in function main: the temporary file %s is an input file\n", argv[6]);
    exit(1);
  }

  time_program_init = measureTime();
  time_program_init_ch = measureTimeChildren();
  printf("Initialising...\n");
  tic = measureTime();
  permutation_init(n_perm, class_labels_file, user_seed);
  wy_init(target_fwer);
  init_frequent_patterns(tmp_filename.c_str(), transactions_file);
  toc = measureTime();
  time_initialisation = toc - tic;
  printf("Done!\n");

  load_patterns_first(sigma_lamp);

  for (j_perm = 0; j_perm < J; j_perm++) computeMinPval();

  time_program_end = measureTime();
  time_program_end_ch = measureTimeChildren();
  tic = measureTime();
  permutation_end();
  wy_end();
  end_frequent_patterns();
  toc = measureTime();
  time_termination = toc - tic;
  profileCode();
  exit(0);
}
