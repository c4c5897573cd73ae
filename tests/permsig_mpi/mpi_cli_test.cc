// permsig_mpi under mpirun, against single permsig runs: with 1, 2 and 3
// ranks the whole standard output (time and memory figures masked) and the
// table of -o must be those of permsig; a failure on any rank must end the
// job with status 1, one error line and no temporary file left on any
// rank; bad input gives rank 0's one line; the -r table against the table
// of failures that every created file meets (tests/programs).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_util.h"
#include "terminal.h"

using namespace permsig_cli;

namespace {

using permsig_cli::random_data;  // not the C library's struct random_data

// Runs a copy of permsig_mpi (at <tmp>/work/bin) on `ranks` ranks.
RunResult run_mpi(Layout& l, int ranks, const std::vector<std::string>& args) {
  const std::string exe = l.work + "/bin/permsig_mpi";
  if (!fs::exists(exe)) {
    fs::create_directories(l.work + "/bin");
    fs::copy_file(PERMSIG_MPI_PATH, exe);
  }
  std::vector<std::string> argv = {"--allow-run-as-root", "--oversubscribe", "-np",
                                   std::to_string(ranks), exe};
  argv.insert(argv.end(), args.begin(), args.end());
  return testsupport::run_program(MPIRUN_PATH, argv, "", l.work);
}

// The lines of standard error that are this program's (mpirun adds its own
// notes when a job ends with an error).
std::vector<std::string> error_lines(const std::string& err) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Error", 0) == 0) lines.push_back(line);
  return lines;
}

// Files in the working folder whose name starts with `prefix`.
std::vector<std::string> files_starting(const Layout& l, const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(l.work)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0) found.push_back(name);
  }
  return found;
}

void expect_same_as_single_runs(const std::string& miner) {
  const std::vector<DataShape> cases = {
      {41, 21, 5, 0.5, 0.3},
      {42, 40, 7, 0.35, 0.5},
      {43, 57, 8, 0.3, 0.2},
  };
  // Fewer batches than ranks, one batch, several batches per rank.
  const std::vector<int> Js = {1, 64, 130, 455};
  int run = 0;
  for (const auto& c : cases) {
    Layout l(miner);
    write_data(l, random_data(c));
    // sigma_lamp above N: every level is mined on demand, by the ranks
    // whose walks need it.
    for (int sigma : {1, c.n_trans + 1}) {
      const std::string J = std::to_string(Js[(size_t)(run % (int)Js.size())]);
      const std::string seed = std::to_string(run * 7717 - 100);
      run++;
      const std::vector<std::string> args = {"-o", "sig.tsv", "-t", "2",  J,      "0.05",
                                             std::to_string(sigma), "labels.txt", "trans.dat",
                                             "tmp.out", seed};
      RunResult single = l.run(args);
      ASSERT_EQ(single.status, 0) << single.err;
      const std::string table = read_file(l.work + "/sig.tsv");
      for (int ranks : {1, 2, 3}) {
        fs::remove(l.work + "/sig.tsv");
        RunResult r = run_mpi(l, ranks, args);
        const std::string where = "data " + std::to_string(c.rng_seed) + ", J " + J +
                                  ", sigma_lamp " + std::to_string(sigma) + ", ranks " +
                                  std::to_string(ranks);
        ASSERT_EQ(r.status, 0) << where << "\n" << r.err;
        EXPECT_EQ(without_times(r.out), without_times(single.out)) << where;
        EXPECT_EQ(read_file(l.work + "/sig.tsv"), table) << where;
        EXPECT_EQ(r.err, "") << where;
        EXPECT_EQ(files_starting(l, "tmp.out"), std::vector<std::string>()) << where;
      }
    }
  }
}

TEST(PermsigMpi, SameOutputAsSingleRunsWithTheStandInMiner) {
  expect_same_as_single_runs(STANDIN_MINER_PATH);
}

// Every rank asks its miner and gives a plain one the four arguments alone;
// rank 0's listing takes the items from the transactions file.
TEST(PermsigMpi, SameOutputAsSingleRunsWithAPlainMiner) {
  expect_same_as_single_runs(STRICT_MINER_PATH);
}

#ifdef REAL_MINER_PATH
TEST(PermsigMpi, SameOutputAsSingleRunsWithTheProjectMiner) {
  expect_same_as_single_runs(REAL_MINER_PATH);
}
#endif

// Every rank's own miner gets the rank's threads and writes the packed
// form; rank 0's listing takes "-f both".
TEST(PermsigMpi, EveryRanksMinerGetsItsThreadsAndThePackedForm) {
  Layout l;
  write_data(l, random_data(44, 40, 7, 0.35, 0.5));
  l.script_miner("echo \"$@\" >> args.log\nshift 2\nexec '" STANDIN_MINER_PATH "' \"$@\"",
                 Layout::Script::own_with_limit);
  run_mpi(l, 1, {"--version"});  // puts the copy of permsig_mpi in place
  // Unbound ranks, so that each may have its 2 threads; sigma_lamp above
  // N: every rank mines its levels on demand.
  RunResult r = testsupport::run_program(
      MPIRUN_PATH,
      {"--allow-run-as-root", "--oversubscribe", "--bind-to", "none", "-np", "2", l.work + "/bin/permsig_mpi",
       "-o", "sig.tsv", "-t", "2", "300", "0.05", "41", "labels.txt", "trans.dat", "tmp.out", "0"},
      "", l.work);
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream log(read_file(l.work + "/args.log"));
  std::string line;
  int packed = 0, listing = 0;
  std::set<std::string> files;
  while (std::getline(log, line)) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    ASSERT_EQ(w.size(), 10u) << line;
    EXPECT_EQ(w[0], "-l") << line;
    EXPECT_EQ(w[2] + " " + w[3], "-t 2") << line;
    packed += w[5] == "packed";
    listing += w[5] == "both";
    files.insert(w[8]);
  }
  EXPECT_EQ(listing, 1);
  EXPECT_GE(packed, 2);
  EXPECT_EQ(files, (std::set<std::string>{"tmp.out0", "tmp.out1"}));
}

// -q on 1, 2 and 3 ranks: permsig's output without -q, less the five lines
// of every permutation and nothing else (the loading lines of levels mined
// during the search on any rank too).
TEST(PermsigMpi, QuietLeavesOutThePermutationLinesAndNothingElse) {
  Layout l;
  const DataShape shape{42, 40, 7, 0.35, 0.5};
  write_data(l, random_data(shape));
  for (int sigma : {1, shape.n_trans + 1}) {
    const std::vector<std::string> rest = {"-o", "sig.tsv", "-t", "2", "455", "0.05", std::to_string(sigma),
                                           "labels.txt", "trans.dat", "tmp.out", "5"};
    RunResult single = l.run(rest);
    ASSERT_EQ(single.status, 0) << single.err;
    size_t dropped = 0;
    const std::string expected = with_times_masked(without_permutation_lines(single.out, &dropped));
    EXPECT_EQ(dropped, 5u * 455);
    std::vector<std::string> args = {"-q"};
    args.insert(args.end(), rest.begin(), rest.end());
    for (int ranks : {1, 2, 3}) {
      RunResult r = run_mpi(l, ranks, args);
      const std::string where = "sigma_lamp " + std::to_string(sigma) + ", ranks " + std::to_string(ranks);
      ASSERT_EQ(r.status, 0) << where << "\n" << r.err;
      EXPECT_EQ(with_times_masked(r.out), expected) << where;
      EXPECT_EQ(r.err, "") << where;
    }
  }
}

// Under a launcher rank 0's standard error is the launcher's pipe; a
// process started alone (a job of one) with standard error on a terminal
// draws the progress line there as permsig does, and erases it at the end
// and on a signal. Standard output is read once the line has been drawn.
TEST(PermsigMpi, ProgressLineOnATerminal) {
  for (int sig : {0, SIGTERM}) {
    Layout l;
    l.write("trans.dat", kTrans9);
    l.write("labels.txt", kLabels9);
    run_mpi(l, 1, {"--version"});  // puts the copy of permsig_mpi in place
    const std::vector<std::string> args = {"-t", "2", "640", "0.05", "1", "labels.txt", "trans.dat", "tmp.out", "0"};
    testsupport::TerminalRun how;
    how.hold_output_until = [](const std::string& t) { return testsupport::lines_drawn_in_place(t).size() >= 2; };
    how.signal = sig;
    RunResult r = testsupport::run_on_terminal(l.work + "/bin/permsig_mpi", args, l.work, how);
    const std::string where = "signal " + std::to_string(sig);
    const std::vector<std::string> lines = testsupport::lines_drawn_in_place(r.err);
    ASSERT_GE(lines.size(), 2u) << where << ": " << testing::PrintToString(r.err);
    EXPECT_EQ(lines.back().find(" of 640 permutations, "), lines.back().find(' ')) << lines.back();
    EXPECT_EQ(testsupport::terminal_screen(r.err), "") << where << ": " << testing::PrintToString(r.err);
    EXPECT_EQ(files_starting(l, "tmp.out"), std::vector<std::string>()) << where;
    if (sig == 0) {
      ASSERT_EQ(r.status, 0) << where;
      RunResult single = l.run(args);
      ASSERT_EQ(single.status, 0) << single.err;
      EXPECT_EQ(with_times_masked(r.out), with_times_masked(single.out));
    } else {
      EXPECT_NE(r.status, 0) << where;
    }
  }
}

// A miner that fails on one rank only (it knows the rank by the name of
// its output file): in the first load, or mid-search when every level is
// mined on demand.
TEST(PermsigMpi, AFailingMinerOnOneRankEndsTheJobWithOneLine) {
  struct Case {
    const char* sigma;
    const char* rank;
    const char* routine;
  };
  for (const Case c : {Case{"1", "1", "load_patterns_first"}, Case{"100", "2", "load_patterns"}}) {
    Layout l;
    write_data(l, random_data(51, 30, 6, 0.4, 0.4));
    l.script_miner(std::string("case \"$3\" in *tmp.out") + c.rank +
                   ") echo 'the miner broke' >&2; exit 3;; esac\nexec " + STANDIN_MINER_PATH +
                   " \"$@\"");
    RunResult r = run_mpi(l, 3, {"640", "0.05", c.sigma, "labels.txt", "trans.dat", "tmp.out", "3"});
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> errors = error_lines(r.err);
    ASSERT_EQ(errors.size(), 1u) << r.err;
    EXPECT_EQ(errors[0], std::string("Error in function ") + c.routine + ": the miner ../permsig_brindle_cache/fim_closed failed (rank " + c.rank + ")");
    // The failing rank's own standard error stays with it.
    EXPECT_EQ(r.err.find("the miner broke"), std::string::npos) << r.err;
    EXPECT_EQ(files_starting(l, "tmp.out"), std::vector<std::string>()) << c.rank;
  }
}

// More than 8 MB of broken miner output on every rank, read by four
// threads each: the threads of a rank fail at once, and the job still ends
// with one line, every file gone.
TEST(PermsigMpi, ReaderThreadsFailingAtOnceEndTheJobWithOneLine) {
  Layout l;
  l.write("trans.dat", kTrans9);
  l.write("labels.txt", kLabels9);
  l.write("broken.out", testsupport::repeat("0,1,99\n", 1300000));
  l.script_miner("cat broken.out > \"$3\"");
  for (int run = 0; run < 3; run++) {
    RunResult r = run_mpi(l, 2, {"-t", "4", "10", "0.05", "3", "labels.txt", "trans.dat", "tmp.out", "0"});
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> errors = error_lines(r.err);
    ASSERT_EQ(errors.size(), 1u) << r.err;
    EXPECT_EQ(errors[0].rfind("Error in function load_transactions while reading the file tmp.out", 0), 0u)
        << errors[0];
    EXPECT_EQ(files_starting(l, "tmp.out"), std::vector<std::string>()) << run;
  }
}

// A miner that says why it failed (fim_closed's "Error: REASON" line) has
// its reason in the job's one error line, where permsig shows it on a line
// of its own: the project's miner on a transactions file with a bad byte,
// seen by every rank in the first load (rank 0's line) or mid-search when
// every level is mined on demand (whichever rank's line comes first), and
// a miner that fails on rank 2 alone.
TEST(PermsigMpi, AFailingMinersReasonIsInTheOneErrorLine) {
  const std::string failed = ": the miner ../permsig_brindle_cache/fim_closed failed: ";
  struct Case {
    std::string miner;   // the miner's executable
    std::string script;  // a script body in its place; empty: none
    const char* sigma;
    std::vector<int> ranks;
    std::string line;                        // the error line, up to the rank
    std::vector<std::string> rank_suffixes;  // what may follow it
  };
  std::vector<Case> cases;
  const std::string bad_byte = "transactions file 'trans.dat', line 5: invalid character 'x'";
#ifdef REAL_MINER_PATH
  cases.push_back({REAL_MINER_PATH, "", "1", {1, 2, 3},
                   "Error in function load_patterns_first" + failed + bad_byte, {""}});
  cases.push_back({REAL_MINER_PATH, "", "100", {1, 2, 3},
                   "Error in function load_patterns" + failed + bad_byte, {"", " (rank 1)", " (rank 2)"}});
#endif
  cases.push_back({STANDIN_MINER_PATH,
                   std::string("case \"$3\" in *tmp.out2) echo 'Error: the disk is on fire' >&2; "
                               "exit 1;; esac\nexec ") +
                       STANDIN_MINER_PATH + " \"$@\"",
                   "1", {3}, "Error in function load_patterns_first" + failed + "the disk is on fire",
                   {" (rank 2)"}});
  for (const Case& c : cases) {
    Layout l(c.miner);
    Data d = random_data(53, 30, 6, 0.4, 0.4);
    write_data(l, d);
    if (c.script.empty()) {
      // Line 5 (transaction 4) becomes "1 x".
      std::string trans = trans_text(d);
      size_t line5 = 0;
      for (int k = 0; k < 4; k++) line5 = trans.find('\n', line5) + 1;
      trans.replace(line5, trans.find('\n', line5) - line5, "1 x");
      l.write("trans.dat", trans);
      // permsig itself: the miner's line, then its own.
      RunResult single = l.run({"640", "0.05", c.sigma, "labels.txt", "trans.dat", "tmp.out", "3"});
      EXPECT_EQ(single.status, 1);
      EXPECT_EQ(single.err, "Error: " + bad_byte + "\n" +
                                c.line.substr(0, c.line.find(failed)) +
                                ": the miner ../permsig_brindle_cache/fim_closed failed\n");
    } else {
      l.script_miner(c.script);
    }
    for (int ranks : c.ranks)
      for (int round = 0; round < 4; round++) {
        RunResult r = run_mpi(l, ranks, {"640", "0.05", c.sigma, "labels.txt", "trans.dat", "tmp.out", "3"});
        const std::string where = std::string("sigma_lamp ") + c.sigma + ", ranks " + std::to_string(ranks);
        EXPECT_EQ(r.status, 1) << where << "\n" << r.err;
        const std::vector<std::string> errors = error_lines(r.err);
        ASSERT_EQ(errors.size(), 1u) << where << "\n" << r.err;
        bool known = false;
        for (const std::string& suffix : c.rank_suffixes) known = known || errors[0] == c.line + suffix;
        EXPECT_TRUE(known) << where << "\n" << errors[0];
        EXPECT_EQ(files_starting(l, "tmp.out"), std::vector<std::string>()) << where;
      }
  }
}

TEST(PermsigMpi, BadInputGivesRankZerosOneLine) {
  Layout l;
  l.write("trans.dat", kTrans9);
  l.write("labels.txt", kLabels9);
  l.write("short_labels.txt", "1\n0\n1\n");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"1e3", "0.05", "1", "labels.txt", "trans.dat", "tmp.out", "0"},
       "Error in function main: J must be a whole number from 1 to 2147483647, got '1e3'"},
      {{"10", "0.05", "1", "short_labels.txt", "trans.dat", "tmp.out", "0"},
       "Error in function main: the class labels file short_labels.txt holds 3 labels but the "
       "transactions file trans.dat holds 9 transactions"},
      {{"10", "0.05", "1", "missing.txt", "trans.dat", "tmp.out", "0"}, ""},
      // Out of memory on every rank (the store's limit): one line all the same.
      {{"-m", "10", "10", "0.05", "1", "labels.txt", "trans.dat", "tmp.out", "0"},
       "Error in function allocate_space_next_read: the 14 transaction lists of supports 1 to 9 "
       "need 320 bytes, more than the 10 bytes of memory available (the limit set with -m)"},
  };
  for (const Case& c : cases) {
    const bool late = c.args[0] == "-m";  // found by every rank, in the first load
    RunResult r = run_mpi(l, 3, c.args);
    EXPECT_EQ(r.status, 1) << c.args[3];
    if (!late) {
      EXPECT_EQ(r.out, "") << c.args[3];
    }
    const std::vector<std::string> errors = error_lines(r.err);
    ASSERT_EQ(errors.size(), 1u) << r.err;
    if (!c.error.empty()) {
      // Whichever rank's line comes first: rank 0's own, or another's.
      EXPECT_EQ(errors[0].substr(0, c.error.size()), c.error);
    }
    // Bad input is found by rank 0 alone: no rank named.
    if (!late) {
      EXPECT_EQ(errors[0].find("(rank"), std::string::npos) << errors[0];
    }
    EXPECT_EQ(files_starting(l, "tmp.out"), std::vector<std::string>()) << c.args[3];
  }
  // Too few arguments, or options after the seven: the usage line alone,
  // on standard output, and no file made.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"10", "0.05", "1"},
           {"10", "0.05", "1", "labels.txt", "trans.dat", "tmp.out", "0", "-o", "sig.tsv", "-r", "times.tsv"}}) {
    RunResult usage = run_mpi(l, 2, args);
    EXPECT_EQ(usage.status, 1) << args.size();
    EXPECT_EQ(usage.out, kUsageLine);
    EXPECT_TRUE(error_lines(usage.err).empty()) << usage.err;
    EXPECT_EQ(files_starting(l, "tmp.out"), std::vector<std::string>()) << args.size();
    EXPECT_FALSE(fs::exists(l.work + "/sig.tsv"));
    EXPECT_FALSE(fs::exists(l.work + "/times.tsv"));
  }
  // Only rank 2's temporary file exists already: rank 2's error, the file
  // left as it was, the other ranks' files removed.
  l.write("tmp.out2", "notes\n");
  RunResult r = run_mpi(l, 3, {"10", "0.05", "1", "labels.txt", "trans.dat", "tmp.out", "0"});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> errors = error_lines(r.err);
  ASSERT_EQ(errors.size(), 1u) << r.err;
  EXPECT_NE(errors[0].find("tmp.out2"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("(rank 2)"), std::string::npos) << errors[0];
  EXPECT_EQ(read_file(l.work + "/tmp.out2"), "notes\n");
  EXPECT_EQ(files_starting(l, "tmp.out"), std::vector<std::string>{"tmp.out2"});
}

// Two jobs started together with one temporary name: the one whose rank 0
// takes its name runs (a rank of it whose name the other job holds waits
// while that job ends), the other is refused with rank 0's line, and no
// file is left.
TEST(PermsigMpi, OfTwoJobsGivenOneNameOneRuns) {
  Layout l;
  write_data(l, random_data(54, 30, 6, 0.4, 0.4));
  const std::string args = "640 0.05 1 labels.txt trans.dat tmp.out 3";
  RunResult single = l.run({"640", "0.05", "1", "labels.txt", "trans.dat", "tmp.out", "3"});
  ASSERT_EQ(single.status, 0) << single.err;
  run_mpi(l, 1, {"--version"});  // puts the copy of permsig_mpi in place
  const std::string refused = temp_file_exists_error("tmp.out0");
  for (int ranks : {2, 3})
    for (int pair = 0; pair < 12; pair++) {
      const std::string job = std::string(MPIRUN_PATH) + " --allow-run-as-root --oversubscribe -np " +
                              std::to_string(ranks) + " bin/permsig_mpi " + args;
      RunResult both = testsupport::run_program(
          "/bin/sh", {"-c", "for k in 1 2; do (" + job + " >out$k 2>err$k; echo $? >status$k) & done; wait"},
          "", l.work);
      ASSERT_EQ(both.status, 0) << both.err;
      const std::string where = "ranks " + std::to_string(ranks) + ", pair " + std::to_string(pair);
      int ran = 0;
      for (const char* k : {"1", "2"}) {
        const std::string status = read_file(l.work + "/status" + k);
        const std::string out = read_file(l.work + "/out" + k), err = read_file(l.work + "/err" + k);
        if (status == "0\n") {
          ran++;
          EXPECT_EQ(without_times(out), without_times(single.out)) << where;
          EXPECT_EQ(err, "") << where;
        } else {
          EXPECT_EQ(status, "1\n") << where;
          EXPECT_EQ(out, "") << where;
          EXPECT_EQ(error_lines(err), std::vector<std::string>{refused}) << where << "\n" << err;
        }
      }
      EXPECT_EQ(ran, 1) << where;
      EXPECT_EQ(files_starting(l, "tmp.out"), std::vector<std::string>()) << where;
    }
}

// A rank whose name a running permsig holds waits for it: here a single
// run that holds tmp.out1 for two seconds (its miner, given the absolute
// path, sleeps first) while a job given the name tmp.out starts.
TEST(PermsigMpi, ARankWhoseNameARunningPermsigHoldsWaitsForIt) {
  Layout l;
  write_data(l, random_data(55, 30, 6, 0.4, 0.4));
  l.script_miner(std::string("case \"$3\" in /*) sleep 2;; esac\nexec ") + STANDIN_MINER_PATH + " \"$@\"");
  RunResult single = l.run({"640", "0.05", "1", "labels.txt", "trans.dat", "tmp.out", "3"});
  ASSERT_EQ(single.status, 0) << single.err;
  run_mpi(l, 1, {"--version"});  // puts the copy of permsig_mpi in place
  const std::string script =
      l.copy_of_permsig() + " 640 0.05 1 labels.txt trans.dat " + l.work +
      "/tmp.out1 3 >/dev/null & while [ ! -e tmp.out1 ]; do sleep 0.01; done; " + MPIRUN_PATH +
      " --allow-run-as-root --oversubscribe -np 2 bin/permsig_mpi 640 0.05 1 labels.txt trans.dat "
      "tmp.out 3; status=$?; wait $! || exit 9; exit $status";
  RunResult r = testsupport::run_program("/bin/sh", {"-c", script}, "", l.work);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(without_times(r.out), without_times(single.out));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(files_starting(l, "tmp.out"), std::vector<std::string>());
}

// Each rank starts its first miner before MPI, on the rank the launcher's
// environment gives; a launcher that gives another rank than MPI's (here a
// wrapper that shifts it) ends the job, no file left.
TEST(PermsigMpi, ALauncherRankThatIsNotMpisEndsTheJob) {
  Layout l;
  write_data(l, random_data(52, 30, 6, 0.4, 0.4));
  run_mpi(l, 1, {"--version"});  // puts the copy of permsig_mpi in place
  const std::string wrapper = l.work + "/bin/shifted";
  write_file(wrapper, "#!/bin/sh\nOMPI_COMM_WORLD_RANK=$(( (OMPI_COMM_WORLD_RANK + 1) % 3 )) exec \"$@\"\n");
  chmod(wrapper.c_str(), 0755);
  RunResult r = testsupport::run_program(
      MPIRUN_PATH,
      {"--allow-run-as-root", "--oversubscribe", "-np", "3", wrapper, l.work + "/bin/permsig_mpi", "640",
       "0.05", "1", "labels.txt", "trans.dat", "tmp.out", "3"},
      "", l.work);
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> errors = error_lines(r.err);
  ASSERT_EQ(errors.size(), 1u) << r.err;
  EXPECT_EQ(errors[0], "Error in function main: the launcher's rank is not the MPI rank");
  EXPECT_EQ(files_starting(l, "tmp.out"), std::vector<std::string>());
}

// mpirun killed with SIGKILL while every rank's miner runs: the ranks end
// with it, and their miners with them.
TEST(PermsigMpi, AKilledLauncherLeavesNoMinerRunning) {
  Layout l;
  write_data(l, random_data(53, 30, 6, 0.4, 0.4));
  run_mpi(l, 1, {"--version"});  // puts the copy of permsig_mpi in place
  l.script_miner("echo $$ >> miner.pids; exec sleep 60");
  const pid_t mpirun = start_in_background(
      MPIRUN_PATH,
      {"--allow-run-as-root", "--oversubscribe", "-np", "3", l.work + "/bin/permsig_mpi", "640", "0.05", "1",
       "labels.txt", "trans.dat", "tmp.out", "3"},
      l.work);
  ASSERT_GT(mpirun, 0);
  const std::vector<pid_t> miners = wait_for_pids(l.work + "/miner.pids", 3, 60);
  ASSERT_EQ(miners.size(), 3u);
  kill(mpirun, SIGKILL);
  int status;
  ASSERT_EQ(waitpid(mpirun, &status, 0), mpirun);
  for (pid_t m : miners) {
    EXPECT_TRUE(wait_until_gone(m, 15)) << "miner " << m << " outlived its rank";
    if (!process_gone(m)) kill(m, SIGKILL);
  }
}

TEST(PermsigMpi, HelpVersionAndTheTimeTable) {
  Layout l;
  l.write("trans.dat", kTrans9);
  l.write("labels.txt", kLabels9);
  RunResult v = run_mpi(l, 2, {"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, std::string("permsig_mpi ") + TOOLKIT_VERSION + "\n");
  RunResult h = run_mpi(l, 2, {"--help"});
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.out.rfind("permsig_mpi: ", 0), 0u) << h.out;
  EXPECT_NE(h.out.find("[-t N] [-q] [-r FILE]"), std::string::npos) << h.out;
  for (const char* name : {"-q", "-r FILE"})
    EXPECT_NE(h.out.find(std::string("\n\t") + name + " : "), std::string::npos) << name;
  // -r: a header and one line per rank, the batches adding up to all.
  RunResult r = run_mpi(l, 3, {"-r", "times.tsv", "300", "0.05", "1", "labels.txt", "trans.dat",
                               "tmp.out", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream table(read_file(l.work + "/times.tsv"));
  std::string line;
  std::getline(table, line);
  EXPECT_EQ(line.rfind("rank\tbatches\t", 0), 0u) << line;
  int rows = 0, batches = 0;
  while (std::getline(table, line)) {
    EXPECT_EQ(line.rfind(std::to_string(rows) + "\t", 0), 0u) << line;
    batches += std::stoi(line.substr(line.find('\t') + 1));
    rows++;
  }
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(batches, 5);  // 300 permutations in batches of 64
}

// The files rank 0 creates for -r (the time table), -w (the report) and -j
// (the summary), in the table of the other created files
// (tests/programs/output_files_test.cc): a run that fails, by a write that
// fails part-way, a full device, a path naming an input or another file of
// the run, a failure elsewhere or a signal, leaves the working folder as it was: the inputs untouched, no
// partial file, a link kept and its target emptied.
struct RankZeroFile {
  const char* option;
  const char* what;        // as the messages name it
  const char* first_line;  // how the file begins
  const char* writer;      // the routine whose write fails first ("": any)
};
void PrintTo(const RankZeroFile& f, std::ostream* os) { *os << f.option; }

class PermsigMpiFiles : public ::testing::TestWithParam<RankZeroFile> {
 protected:
  // Every level is mined on demand (sigma_lamp above N), so every miner
  // runs after MPI has started. Marker files make it lower rank 0's file
  // size limit (MPI's start would fail under it), fail on rank 1, or wait.
  void SetUp() override {
    write_data(l, random_data(51, 30, 6, 0.4, 0.4));
    l.script_miner(std::string("for a in \"$@\"; do case \"$a\" in\n"
                               "  *tmp.out0) [ -e limit-rank-0 ] && prlimit --pid $PPID --fsize=128: ;;\n"
                               "  *tmp.out1) [ -e fail-rank-1 ] && exit 3 ;;\n"
                               "esac; done\n"
                               "if [ -e stall ]; then : > ../miner-started; exec sleep 60; fi\n"
                               "ulimit -f unlimited || :\n"
                               "exec '") + STANDIN_MINER_PATH + "' \"$@\"",
                   Layout::Script::own_with_limit);
    run_mpi(l, 1, {"--version"});  // puts the copy of permsig_mpi in place
  }
  std::vector<std::string> args(const std::string& path, std::vector<std::string> more = {}) {
    std::vector<std::string> a = {GetParam().option, path};
    a.insert(a.end(), more.begin(), more.end());
    for (const char* v : {"300", "0.05", "31", "labels.txt", "trans.dat", "tmp.out", "0"}) a.push_back(v);
    return a;
  }
  void expect_failed(const RunResult& r, const testsupport::Snapshot& expected) {
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(error_lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(testsupport::differences(expected, testsupport::snapshot(l.work)), "");
  }
  // The line of a write to `path` that failed. mpirun's own notes on the
  // abort may reach standard error before or after it, so only the
  // program's lines are looked at.
  void expect_write_error(const RunResult& r, const std::string& path) {
    const std::string tail = " while writing the file " + path;
    const std::vector<std::string> lines = error_lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    if (*GetParam().writer) {
      EXPECT_EQ(lines[0], std::string("Error in function ") + GetParam().writer + tail) << r.err;
    } else {
      EXPECT_EQ(lines[0].rfind("Error in function ", 0), 0u) << r.err;
      EXPECT_TRUE(lines[0].ends_with(tail)) << r.err;
    }
  }
  Layout l;
};

TEST_P(PermsigMpiFiles, ARunThatSucceedsKeepsItThroughALinkToo) {
  l.write("target", "an earlier file\n");
  fs::create_symlink("target", l.work + "/file.txt");
  RunResult r = run_mpi(l, 3, args("file.txt"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(l.work + "/file.txt"));
  const std::string text = read_file(l.work + "/target");
  EXPECT_EQ(text.rfind(GetParam().first_line, 0), 0u) << text;
  EXPECT_GT(text.size(), 128u);  // more than the limit below
  if (std::string(GetParam().option) == "-r") {
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
  } else if (std::string(GetParam().option) == "-j") {
    // permsig's summary of the same run but for the figures of the profile.
    std::vector<std::string> a = args("single.json");
    RunResult single = l.run(a);
    ASSERT_EQ(single.status, 0) << single.err;
    nlohmann::json s, want;
    ASSERT_NO_THROW(s = nlohmann::json::parse(text));
    ASSERT_NO_THROW(want = nlohmann::json::parse(read_file(l.work + "/single.json")));
    for (const char* part : {"inputs", "data", "results"}) EXPECT_EQ(s.at(part), want.at(part)) << part;
    for (const auto& [key, value] : want.at("profile").items()) EXPECT_TRUE(s.at("profile").contains(key)) << key;
    EXPECT_EQ(s.at("profile").size(), want.at("profile").size());
  } else {
    // The report, all of it, and nothing on standard output.
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> a = args("x");  // without the option: the same run
    RunResult single = run_mpi(l, 3, std::vector<std::string>(a.begin() + 2, a.end()));
    ASSERT_EQ(single.status, 0) << single.err;
    EXPECT_EQ(without_times(text), without_times(single.out));
  }
}

TEST_P(PermsigMpiFiles, AWriteThatFailsPartWayLeavesNoPartialFile) {
  l.write("limit-rank-0", "");
  enum Place { kNew, kExisting, kLink };
  const char* const kPlaces[] = {"a new file", "an existing file", "a link"};
  for (Place place : {kNew, kExisting, kLink}) {
    SCOPED_TRACE(kPlaces[place]);
    fs::remove(l.work + "/file.txt");
    if (place == kExisting) l.write("file.txt", "an earlier file\n");
    if (place == kLink) {
      l.write("target", "an earlier file\n");
      fs::create_symlink("target", l.work + "/file.txt");
    }
    testsupport::Snapshot expected = testsupport::snapshot(l.work);
    if (place == kExisting) expected.erase("file.txt");
    if (place == kLink) expected["target"] = "";
    RunResult r = run_mpi(l, 3, args("file.txt"));
    expect_failed(r, expected);
    expect_write_error(r, "file.txt");
  }
}

TEST_P(PermsigMpiFiles, RefusedPathsAndFailedRunsLeaveNoFile) {
  fs::create_symlink("labels.txt", l.work + "/alias");
  const std::string the = std::string("Error in function main: the ") + GetParam().what + " ";
  struct Case {
    std::vector<std::string> args;
    std::string error;  // "": any one line
  };
  const std::vector<Case> cases = {
      {args("labels.txt"), the + "labels.txt is an input file"},
      {args("./trans.dat"), the + "./trans.dat is an input file"},
      {args("alias"), the + "alias is an input file"},
      {args("sig.tsv", {"-o", "sig.tsv"}), the + "sig.tsv is another output file"},
      {args("tmp.out0"), the + "tmp.out0 is another output file"},
      {args("/dev/full"), ""},  // the write error, below
      {args("file.txt", {"-o", "sig.tsv", "-p", "null.svg"}), ""},  // rank 1's miner fails
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const bool rank_1_fails = c.args[1] == "file.txt";
    if (rank_1_fails) l.write("fail-rank-1", "");
    const testsupport::Snapshot before = testsupport::snapshot(l.work);
    RunResult r = run_mpi(l, 3, c.args);
    expect_failed(r, before);
    if (!c.error.empty()) {
      EXPECT_EQ(error_lines(r.err), std::vector<std::string>{c.error}) << r.err;
    }
    if (c.args[1] == "/dev/full") expect_write_error(r, "/dev/full");
    fs::remove(l.work + "/fail-rank-1");
  }
}

TEST_P(PermsigMpiFiles, ASignalRemovesTheFile) {
  l.write("stall", "");
  const testsupport::Snapshot before = testsupport::snapshot(l.work);
  const std::vector<std::string> a = args("file.txt");
  std::vector<std::string> argv = {"--allow-run-as-root", "--oversubscribe", "-np", "3",
                                   l.work + "/bin/permsig_mpi"};
  argv.insert(argv.end(), a.begin(), a.end());
  bool waited = false;
  RunResult r = testsupport::run_program_and_signal(MPIRUN_PATH, argv, l.work, SIGTERM, [&] {
    return waited = fs::exists(l.root + "/miner-started");
  });
  ASSERT_TRUE(waited) << r.err;
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(testsupport::differences(before, testsupport::snapshot(l.work)), "");
}

INSTANTIATE_TEST_SUITE_P(PermsigMpi, PermsigMpiFiles,
                         ::testing::Values(RankZeroFile{"-r", "time table file", "rank\tbatches\t", "main"},
                                           RankZeroFile{"-w", "report file", "Initialising...\n", ""},
                                           RankZeroFile{"-j", "summary file", "{\n  \"inputs\": {", "main"}),
                         [](const ::testing::TestParamInfo<RankZeroFile>& info) {
                           return std::string(info.param.option + 1);
                         });

}  // namespace
