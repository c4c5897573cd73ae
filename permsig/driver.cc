#include "driver.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "closure.h"
#include "fail.h"
#include "input_files.h"
#include "labels.h"
#include "memory_guard.h"
#include "miner.h"
#include "miner_output.h"
#include "null_plot.h"
#include "output_file.h"
#include "patterns.h"
#include "progress.h"
#include "significant.h"
#include "summary_file.h"
#include "standard_output.h"
#include "temp_file.h"
#include "timing.h"
#include "wy.h"

namespace permsig {

namespace {

// The picture file of -p: created before the search, so that a path that
// cannot be written fails the run at once, and drawn at the end.
int plot_fd = -1;

// Draws the picture from the sorted minima and the threshold, with the
// panel of the significant itemsets when -o listed them.
void draw_plot(const Arguments& a) {
  const std::vector<ItemsetPoint> sig =
      a.significant_file ? significant_points() : std::vector<ItemsetPoint>();
  const bool written = write_null_plot(plot_fd, min_pval, J, N, n, alpha, significance_threshold,
                                       a.significant_file ? &sig : nullptr);
  const int fd = plot_fd;
  plot_fd = -1;
  if (close(fd) != 0 || !written) {
    fail_run("Error in function main while writing the file %s\n", a.plot_file);
  }
}

}  // namespace

void check_inputs(const Arguments& a, const char* tmp_path) {
  // No file of the run may replace them.
  outfile::add_input(a.labels_file);
  outfile::add_input(a.transactions_file);
  if (outfile::clash(tmp_path) == outfile::Clash::kInput) {
    fail_run("Error in function main: the temporary file %s is an input file\n", tmp_path);
  }
  require_regular_file("class labels file", a.labels_file);
  require_regular_file("transactions file", a.transactions_file);
  // The labels of the whole run: the file is read here only.
  get_N_n(a.labels_file);
  check_label_classes(a.labels_file);
  const int64_t n_trans = count_transactions(a.transactions_file);
  if (n_trans != N) {
    fail_run("Error in function main: the class labels file %s holds %d labels but the "
             "transactions file %s holds %lld transactions\n",
             a.labels_file, N, a.transactions_file, (long long)n_trans);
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
  miner_threads = a.n_threads;
  quiet_permutations = a.quiet;
}

const char* reserve_run_temp_file(const std::string& path) {
  // Held for the whole run; the pattern store keeps a pointer to it.
  static std::string tmp_filename;
  tmp_filename = path;
  reserve_temp_file(tmp_filename.c_str());
  return tmp_filename.c_str();
}

int create_output_file(const char* path, const char* what, const char* other, const char* opener) {
  const outfile::Created file = outfile::create(path);
  if (file.clash == outfile::Clash::kInput) {
    fail_run("Error in function main: the %s %s is an input file\n", what, path);
  }
  if (file.clash == outfile::Clash::kOutput) {
    fail_run("Error in function main: the %s %s is %s\n", what, path, other);
  }
  if (file.fd < 0) {
    fail_run("Error in function %s when opening file %s\n", opener, path);
  }
  return file.fd;
}

void create_output_files(const Arguments& args) {
  // Created now, so that a file that cannot be written fails the run before
  // the search; none may replace an input file, the temporary file or the
  // other.
  if (args.significant_file)
    significant_init(args.significant_file,
                     create_output_file(args.significant_file, "output file", "the temporary file",
                                        "significant_init"));
  if (args.plot_file)
    plot_fd = create_output_file(args.plot_file, "picture file", "another output file", "main");
  if (args.summary_file) {
    check_summary_names(args);
    summary_init(args.summary_file,
                 create_output_file(args.summary_file, "summary file", "another output file", "main"));
  }
}

void start_run(const Arguments& args, const char* tmp_filename) {
  time_program_init = measureTime();
  time_program_init_ch = measureTimeChildren();
  printf("Initialising...\n");
  tic = measureTime();
  // The labels as check_inputs read them.
  permutation_init_counted(args.n_perm, args.seed);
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
  if (args.summary_file) {
    summary_results(args);
    printf("\t Summary of the run written to %s\n", args.summary_file);
  }
  wy_release();
  end_frequent_patterns();
  if (significant_file) significant_end();
  toc = measureTime();
  time_termination = toc - tic;
  const ProfileFigures figures = profile_figures(extra);
  if (args.summary_file) summary_end(figures);
  print_profile(figures);
  flush_stdout("main");
}

void run_permsig(int argc, char** argv, void (*search)(int n_threads)) {
  const Arguments args = parse_arguments(argc, argv);
  check_inputs(args, args.tmp_filename);
  apply_settings(args);
  const char* tmp_filename = reserve_run_temp_file(args.tmp_filename);
  create_output_files(args);
  start_run(args, tmp_filename);
  load_patterns_first(args.sigma_lamp);
  progress_start(STDERR_FILENO, args.n_perm);
  search(args.n_threads);
  progress_end();
  end_search();
  finish_run(args, ProfileExtra());
  exit(0);
}

}  // namespace permsig
