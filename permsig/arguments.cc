/*
 * Turns the command line into a checked Arguments value or ends the process. parse_arguments first
 * lets getopt_long take the options, keeping the texts of -m and -t aside, then requires seven
 * operands and converts the numbers one after another, so the first bad one is the one reported.
 * The conversions return false and leave their output untouched on bad text, which bad_argument
 * turns into the error line. File names stay pointers into argv, so argv must outlive the result.
 */
#include "arguments.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "fail.h"
#include "cli.h"
#include "number_args.h"
#include "standard_output.h"

namespace permsig {

namespace {

// The -t error text in parse_arguments spells out 4096, so the two must change together.
constexpr int kMaxThreads = 4096;

[[noreturn]] void usage() {
  printf("PERMSIG: J alpha sigma_lamp class_labels_file transactions_file tmp_filename seed\n");
  exit(1);
}

// The lines of --help that permsig and permsig_mpi share.
#define PERMSIG_HELP_OUTPUTS                                                                \
  "\t-o FILE : also write the significant itemsets to FILE, a tab-separated table\n"       \
  "\t-p FILE.svg : also draw the distribution of the J minimum p-values in FILE.svg\n"     \
  "\t-j FILE.json : also write a summary of the run to FILE.json, one JSON object\n"
// These are macros because the compiler joins only adjacent string literals; a constant could not
// be spliced into the help texts.
#define PERMSIG_HELP_ARGUMENTS                                                              \
  "\t--help : this text\n"                                                                 \
  "\t--version : the name and version of the program\n"                                    \
  "\tJ : the number of permutations, 1 to 2147483647\n"                                    \
  "\talpha : the family-wise error rate, above 0 and at most 1\n"                          \
  "\tsigma_lamp : the support from which all closed itemsets are mined at the start\n"     \
  "\tclass_labels_file : one label 0 or 1 per transaction\n"                               \
  "\ttransactions_file : one transaction per line, items as integers\n"
// Kept apart from the argument lines because permsig_mpi lists -r and -w between them.
#define PERMSIG_HELP_QUIET "\t-q : leave out the five report lines of every permutation\n"
#define PERMSIG_HELP_SEED "\tseed : the seed of the permutations, a 32-bit integer\n"

constexpr const char* kHelp =
    "permsig: the corrected significance threshold of itemsets associated with a binary class "
    "label, by permutation testing\n"
    "USAGE: permsig [-o FILE] [-p FILE.svg] [-j FILE.json] [-m BYTES] [-t N] [-q] J alpha sigma_lamp class_labels_file "
    "transactions_file tmp_filename seed\n" PERMSIG_HELP_OUTPUTS
    "\t-m BYTES : the most bytes the stored transaction lists may take (default: the memory "
    "available)\n"
    "\t-t N : search on N threads (default 1; 0: every available core; at most one per available "
    "core)\n" PERMSIG_HELP_QUIET PERMSIG_HELP_ARGUMENTS
    "\ttmp_filename : the miner's output file, created by permsig (must not exist)\n" PERMSIG_HELP_SEED;

constexpr const char* kSharedHelp =
    "permsig_mpi: permsig's search shared by the processes of an MPI job; rank 0 prints what "
    "permsig prints\n"
    "USAGE: mpirun -np R permsig_mpi [-o FILE] [-p FILE.svg] [-j FILE.json] [-m BYTES] [-t N] [-q] [-r FILE] [-w FILE] J alpha "
    "sigma_lamp class_labels_file transactions_file tmp_filename seed\n" PERMSIG_HELP_OUTPUTS
    "\t-m BYTES : the most bytes the stored transaction lists of each process may take (default: "
    "the memory available)\n"
    "\t-t N : search on N threads in each process (default 1; 0: every available core; at most "
    "one per available core)\n" PERMSIG_HELP_QUIET
    "\t-r FILE : also write where each process's time went to FILE, a tab-separated table\n"
    "\t-w FILE : write the report to FILE instead of standard output (a launcher may hide a failed "
    "write to standard output; one to FILE is an error)\n"
    PERMSIG_HELP_ARGUMENTS
    "\ttmp_filename : the miner's output file; process R writes tmp_filenameR, created by it "
    "(must not exist)\n" PERMSIG_HELP_SEED;

[[noreturn]] void print_and_exit(const char* text) {
  fputs(text, stdout);
  // exit() would flush too, but it drops a write error.
  flush_stdout("main");
  exit(0);
}

[[noreturn]] void bad_argument(const char* name, const char* rule, const char* got) {
  fail_run("Error in function main: %s must be %s, got '%s'\n", name, rule, got);
}

}  // namespace

// Both bounds are inclusive. With lo 0 and hi 4096, "5000" is well formed but returns false, and
// *value keeps its old content.
bool parse_whole(const char* text, int64_t lo, int64_t hi, int64_t* value) {
  numarg::Whole w;
  int64_t v;
  // The order matters: v is set only once to_int64 has succeeded, so the comparisons must come
  // last.
  if (!numarg::parse_whole(text, true, &w) || !w.to_int64(&v) || v < lo || v > hi) return false;
  *value = v;
  return true;
}

// Checks the form by hand because strtod alone also takes "inf", "nan" and hexadecimal. For
// "2.5e-3" the decimal part ends at 'e' and "-3" must then be a whole number. Magnitude is not
// checked: "1e999" returns true with infinity, so callers must test the range.
bool parse_real(const char* text, double* value) {
  const char* p = text;
  if (*p == '+' || *p == '-') p++;
  numarg::Decimal d;
  p += numarg::read_decimal(p, &d);
  if (!d.has_digits()) return false;
  numarg::Whole exponent;
  if ((*p == 'e' || *p == 'E') ? !numarg::parse_whole(p + 1, true, &exponent) : *p != '\0') return false;
  // The text is plain decimal, so strtod reads all of it.
  *value = strtod(text, nullptr);
  return true;
}

// Reads and advances getopt's global optind without resetting it, so a second call in the same
// process would start where the first stopped.
Arguments parse_arguments(int argc, char** argv, bool shared_search) {
  Arguments a;
  const char* memory_text = nullptr;
  const char* threads_text = nullptr;
  // Tested before each getopt call, which would otherwise read an operand such as -5 as an unknown
  // option. In "-m -5" getopt has already consumed -5 as the value, and the range check below
  // rejects it.
  while (optind < argc && !cli::is_negative_number(argv[optind])) {
    // The leading '+' stops GNU getopt from moving later options ahead of the operands. Without
    // shared_search, -r and -w are unknown and end in usage().
    int opt = getopt_long(argc, argv, shared_search ? "+o:m:t:p:j:qr:w:" : "+o:m:t:p:j:q", cli::kLongOptions,
                          nullptr);
    if (opt == -1) break;
    // Acts at once, before any number is checked: "-m x --help" prints the help with status 0.
    if (opt == cli::kHelpOption) print_and_exit(shared_search ? kSharedHelp : kHelp);
    if (opt == cli::kVersionOption)
      print_and_exit(shared_search ? "permsig_mpi " TOOLKIT_VERSION "\n" : "permsig " TOOLKIT_VERSION "\n");
    if (opt == 'r') {
      a.rank_times_file = optarg;
    } else if (opt == 'w') {
      a.report_file = optarg;
    } else if (opt == 'o') {
      a.significant_file = optarg;
    } else if (opt == 'p') {
      a.plot_file = optarg;
    } else if (opt == 'j') {
      a.summary_file = optarg;
    } else if (opt == 'm') {
      // Only the text is kept, so when -m is repeated the last one wins and it alone is checked.
      memory_text = optarg;
    } else if (opt == 't') {
      threads_text = optarg;
    } else if (opt == 'q') {
      a.quiet = true;
    } else {
      usage();  // getopt has printed what is wrong
    }
  }
  // Exactly seven: an argument after them (an option too) is not ignored.
  if (argc - optind != 7) usage();
  // With "-t 4" in front, optind is 3, so arg is argv + 2 and arg[1] is argv[3], the J operand.
  char** arg = argv + optind - 1;  // arg[1..7]: the seven arguments
  a.operands = argv + optind;
  int64_t v;
  if (memory_text) {
    // Zero is a valid limit; a negative one is refused, so the default -1 still means that -m was
    // not given.
    if (!parse_whole(memory_text, 0, INT64_MAX, &v)) bad_argument("-m", "a whole number of bytes", memory_text);
    a.memory_limit = v;
  }
  if (threads_text) {
    if (!parse_whole(threads_text, 0, kMaxThreads, &v))
      bad_argument("-t", "a whole number of threads from 0 (every core) to 4096", threads_text);
    // More threads than cores would only share them, each with its own
    // batch memory.
    a.n_threads = cli::thread_count(v);
  }
  if (!parse_whole(arg[1], 1, INT_MAX, &v))
    bad_argument("J", "a whole number from 1 to 2147483647", arg[1]);
  a.n_perm = (int)v;
  // An infinite value from parse_real is caught here.
  if (!parse_real(arg[2], &a.alpha) || !(a.alpha > 0 && a.alpha <= 1))
    bad_argument("alpha", "a number above 0 and at most 1", arg[2]);
  if (!parse_whole(arg[3], INT_MIN, INT_MAX, &v))
    bad_argument("sigma_lamp", "a whole number from -2147483648 to 2147483647", arg[3]);
  a.sigma_lamp = (int)v;
  a.labels_file = arg[4];
  a.transactions_file = arg[5];
  a.tmp_filename = arg[6];
  // Parsed as 64 bits first, so 2147483648 is refused instead of wrapping to a negative seed.
  if (!parse_whole(arg[7], INT_MIN, INT_MAX, &v))
    bad_argument("seed", "a whole number from -2147483648 to 2147483647", arg[7]);
  a.seed = (int)v;
  return a;
}

}  // namespace permsig
