#include "driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "closure.h"
#include "input_files.h"
#include "labels.h"
#include "memory_guard.h"
#include "miner.h"
#include "miner_output.h"
#include "null_plot.h"
#include "owned_file.h"
#include "patterns.h"
#include "significant.h"
#include "standard_output.h"
#include "temp_file.h"
#include "timing.h"
#include "wy.h"

namespace {

// True when both paths exist and name the same file.
bool same_file(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The picture file of -p: created before the search, so that a path that
// cannot be written fails the run at once, and removed by an exit handler
// unless the picture was drawn (only while the path still names the file
// created).
OwnedFile plot_file;
bool plot_drawn = false;
void discard_plot() {
  if (!plot_drawn) plot_file.remove();
}

void create_plot_file(const Arguments& a, const char* tmp_path) {
  const char* path = a.plot_file;
  if (same_file(path, a.labels_file) || same_file(path, a.transactions_file)) {
    fprintf(stderr, "Error in function main: the picture file %s is an input file\n", path);
    exit(1);
  }
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    fprintf(stderr, "Error in function main when opening file %s\n", path);
    exit(1);
  }
  plot_file.remember(path, fd);
  close(fd);
  atexit(discard_plot);
  remove_on_signal(&plot_file, &plot_drawn);
  if (same_file(path, tmp_path) ||
      (a.significant_file && same_file(path, a.significant_file))) {
    fprintf(stderr, "Error in function main: the picture file %s is another output file\n", path);
    exit(1);
  }
}

// Draws the picture from the sorted minima and the threshold, with the
// significant itemsets' p-values when -o listed them.
void draw_plot(const Arguments& a) {
  // With -o, a non-null list (possibly empty) puts the count in the legend.
  static const double none = 0;
  const std::vector<double> sig = a.significant_file ? significant_pvalues() : std::vector<double>();
  const double* listed = !a.significant_file ? nullptr : sig.empty() ? &none : sig.data();
  if (!write_null_plot(a.plot_file, min_pval, J, N, n, alpha, significance_threshold, listed,
                       sig.size())) {
    fprintf(stderr, "Error in function main while writing the file %s\n", a.plot_file);
    exit(1);
  }
  plot_drawn = true;
}

}  // namespace

void check_inputs(const Arguments& a, const char* tmp_path) {
  if (same_file(tmp_path, a.labels_file) || same_file(tmp_path, a.transactions_file)) {
    fprintf(stderr, "Error in function main: the temporary file %s is an input file\n", tmp_path);
    exit(1);
  }
  require_regular_file("class labels file", a.labels_file);
  require_regular_file("transactions file", a.transactions_file);
  get_N_n(a.labels_file);
  check_label_classes(a.labels_file);
  const int64_t n_trans = count_transactions(a.transactions_file);
  if (n_trans != N) {
    fprintf(stderr,
            "Error in function main: the class labels file %s holds %d labels but the "
            "transactions file %s holds %lld transactions\n",
            a.labels_file, N, a.transactions_file, (long long)n_trans);
    exit(1);
  }
  identify_miner("main");
  // The listing of another miner takes the items from the transactions
  // file: it must read by the toolkit's rules.
  if (a.significant_file && !own_miner()) {
    load_closure_transactions("main", a.transactions_file, N);
    release_closure_transactions();
  }
}

void apply_settings(const Arguments& a) {
  store_memory_limit = a.memory_limit;
  reader_threads = a.n_threads;
}

const char* reserve_run_temp_file(const std::string& path) {
  // Held for the whole run; the pattern store keeps a pointer to it.
  static std::string tmp_filename;
  tmp_filename = path;
  reserve_temp_file(tmp_filename.c_str());
  return tmp_filename.c_str();
}

void create_output_files(const Arguments& args, const char* tmp_path) {
  // The table of significant itemsets is created now, so that a file that
  // cannot be written fails the run before the search. It must not replace
  // an input file, nor be the temporary file (checked once it exists, so
  // that two names of one new file are caught too).
  const char* significant_file = args.significant_file;
  if (significant_file) {
    if (same_file(significant_file, args.labels_file) ||
        same_file(significant_file, args.transactions_file)) {
      fprintf(stderr, "Error in function main: the output file %s is an input file\n",
              significant_file);
      exit(1);
    }
    significant_init(significant_file);
    if (same_file(significant_file, tmp_path)) {
      fprintf(stderr, "Error in function main: the output file %s is the temporary file\n",
              significant_file);
      exit(1);
    }
  }
  if (args.plot_file) create_plot_file(args, tmp_path);
}

void start_run(const Arguments& args, const char* tmp_filename) {
  time_program_init = measureTime();
  time_program_init_ch = measureTimeChildren();
  printf("Initialising...\n");
  tic = measureTime();
  permutation_init(args.n_perm, args.labels_file, args.seed);
  wy_init(args.alpha);
  init_frequent_patterns(tmp_filename, args.transactions_file);
  toc = measureTime();
  time_initialisation = toc - tic;
  printf("Done!\n");
}

void end_search() {
  time_program_end = measureTime();
  time_program_end_ch = measureTimeChildren();
}

void finish_run(const Arguments& args, const ProfileExtra& extra) {
  const char* significant_file = args.significant_file;
  tic = measureTime();
  // The listing needs the threshold, the labels and the Fisher caches, so
  // it runs before they are released; it prints nothing itself.
  wy_threshold();
  if (significant_file) list_significant(significance_threshold);
  if (args.plot_file) draw_plot(args);
  permutation_end();
  wy_print_results();
  if (significant_file) significant_report();
  if (args.plot_file) printf("\t Minimum p-values drawn in %s\n", args.plot_file);
  wy_release();
  end_frequent_patterns();
  if (significant_file) significant_end();
  toc = measureTime();
  time_termination = toc - tic;
  profileCode(extra);
  flush_stdout("main");
}
