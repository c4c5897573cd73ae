// permsig: significance threshold for itemsets by Westfall-Young
// permutation testing over the closed itemsets mined by fim_closed.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "labels.h"
#include "patterns.h"
#include "profile_report.h"
#include "significant.h"
#include "timing.h"
#include "wy.h"

namespace {

// True when both paths exist and name the same file.
bool same_file(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// An argument such as -4: a number, never an option.
bool is_negative_number(const char* arg) { return arg[0] == '-' && arg[1] >= '0' && arg[1] <= '9'; }

[[noreturn]] void usage() {
  printf("PERMSIG: J alpha sigma_lamp class_labels_file transactions_file tmp_filename seed\n");
  exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  // Options come before the seven arguments. Parsing stops at the first
  // argument that is not an option ("+"), and at a negative number, so that
  // a negative J is still J.
  const char* significant_file = nullptr;
  while (optind < argc && !is_negative_number(argv[optind])) {
    int opt = getopt(argc, argv, "+o:");
    if (opt == -1) break;
    if (opt != 'o') usage();  // getopt has printed what is wrong
    significant_file = optarg;
  }
  if (argc - optind < 7) usage();
  char** arg = argv + optind - 1;  // arg[1..7]: the seven arguments
  // Numbers are read as strtol/strtod read them; no validation.
  int n_perm = (int)strtol(arg[1], nullptr, 10);
  double target_fwer = strtod(arg[2], nullptr);
  int sigma_lamp = (int)strtol(arg[3], nullptr, 10);
  const char* class_labels_file = arg[4];
  const char* transactions_file = arg[5];
  // Held for the whole run; the pattern store keeps a pointer to it.
  static std::string tmp_filename;
  tmp_filename = arg[6];
  int user_seed = (int)strtol(arg[7], nullptr, 10);
  // The temporary file is removed before and after every miner run: it must
  // never be one of the input files.
  if (same_file(arg[6], class_labels_file) || same_file(arg[6], transactions_file)) {
    fprintf(stderr, "Error in function main: the temporary file %s is an input file\n", arg[6]);
    exit(1);
  }
  // The table of significant itemsets is created now, so that a file that
  // cannot be written fails the run before the search. It must not replace
  // an input file, nor be the temporary file (checked once it exists, so
  // that two names of one new file are caught too).
  if (significant_file) {
    if (same_file(significant_file, class_labels_file) ||
        same_file(significant_file, transactions_file)) {
      fprintf(stderr, "Error in function main: the output file %s is an input file\n",
              significant_file);
      exit(1);
    }
    significant_init(significant_file);
    if (same_file(significant_file, arg[6])) {
      fprintf(stderr, "Error in function main: the output file %s is the temporary file\n",
              significant_file);
      exit(1);
    }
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
  // The listing needs the threshold, the labels and the Fisher caches, so
  // it runs before they are released; it prints nothing itself.
  wy_threshold();
  if (significant_file) list_significant(significance_threshold);
  permutation_end();
  wy_print_results();
  if (significant_file) significant_report();
  wy_release();
  end_frequent_patterns();
  if (significant_file) significant_end();
  toc = measureTime();
  time_termination = toc - tic;
  profileCode();
  exit(0);
}
