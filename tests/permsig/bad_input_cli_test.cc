// permsig refuses what would give a wrong answer: bad labels, labels that
// do not match the transactions, inputs that are not regular files, a
// temporary file name that is taken, and runs beyond the memory or the
// standard output it has. Every refusal of the inputs comes before anything
// is written to standard output and leaves no temporary file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>

#include <csignal>

#include <string>
#include <vector>

#include "cli_util.h"
#include "test_text.h"

using namespace permsig_cli;

namespace {

const std::vector<std::string> kArgs = {"2", "0.5", "3", "labels.txt", "trans.dat", "tmp.out", "0"};

// The inputs of a run: labels and transactions text, or a special file.
struct Inputs {
  std::string labels = kLabels9;
  std::string trans = kTrans9;
};

// A labels or transactions file that permsig must refuse.
struct InputCase {
  const char* name;
  Inputs in;
  std::string err;
  std::vector<std::string> args = kArgs;
};
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

const InputCase kBadInputs[] = {
    {"signed labels", {"+1\n-1\n+1\n-1\n+1\n-1\n+1\n-1\n+1\n"},
     "Error in function get_N_n: invalid byte '+' on line 1 of the labels file labels.txt\n"},
    {"a label 2", {"1\n1\n2\n0\n1\n0\n1\n0\n0\n"},
     "Error in function get_N_n: invalid byte '2' on line 3 of the labels file labels.txt\n"},
    {"a byte above 127", {"1\n1\n0\n0\n1\n0\n1\n0\n0\n\xff"},
     "Error in function get_N_n: invalid byte \\xFF on line 10 of the labels file labels.txt\n"},
    {"a form feed", {"1 1 0 0 1 0 1 0 0\f"},
     "Error in function get_N_n: invalid byte \\x0C on line 1 of the labels file labels.txt\n"},
    {"all positive", {testsupport::repeat("1\n", 9)},
     "Error in function main: all 9 labels of the labels file labels.txt are 1; both classes must occur\n"},
    {"all negative", {"0,0,0,0,0,0,0,0,0"},
     "Error in function main: all 9 labels of the labels file labels.txt are 0; both classes must occur\n"},
    {"no labels", {" \r\n"}, "Error in function main: the labels file labels.txt holds no labels\n"},
    {"500 labels too many", {kLabels9 + testsupport::repeat("0\n", 500)},
     "Error in function main: the class labels file labels.txt holds 509 labels but the transactions "
     "file trans.dat holds 9 transactions\n"},
    {"one label too few", {"1\n1\n0\n0\n1\n0\n1\n0\n"},
     "Error in function main: the class labels file labels.txt holds 8 labels but the transactions "
     "file trans.dat holds 9 transactions\n"},
    // Lines by the miner's rules: an empty last line is no transaction,
    // an empty line before it is one.
    {"a transaction more", {kLabels9, kTrans9 + "\n1 2\n"},
     "Error in function main: the class labels file labels.txt holds 9 labels but the transactions "
     "file trans.dat holds 11 transactions\n"},
    {"labels missing", {}, "Error in function get_N_n when opening file missing.txt\n",
     {"2", "0.5", "3", "missing.txt", "trans.dat", "tmp.out", "0"}},
    {"transactions missing", {}, "Error in function count_transactions when opening file missing.dat\n",
     {"2", "0.5", "3", "labels.txt", "missing.dat", "tmp.out", "0"}},
    {"labels a named pipe", {}, "Error in function main: the class labels file fifo is not a regular file\n",
     {"2", "0.5", "3", "fifo", "trans.dat", "tmp.out", "0"}},
    {"transactions a named pipe", {},
     "Error in function main: the transactions file fifo is not a regular file\n",
     {"2", "0.5", "3", "labels.txt", "fifo", "tmp.out", "0"}},
    {"transactions a folder", {}, "Error in function main: the transactions file . is not a regular file\n",
     {"2", "0.5", "3", "labels.txt", ".", "tmp.out", "0"}},
    {"transactions from a pipe", {},
     "Error in function main: the transactions file /dev/stdin is not a regular file\n",
     {"2", "0.5", "3", "labels.txt", "/dev/stdin", "tmp.out", "0"}},
};

class PermsigBadInputFile : public ::testing::TestWithParam<InputCase> {};

TEST_P(PermsigBadInputFile, CheckedBeforeAnyOutput) {
  const InputCase& c = GetParam();
  Layout l;
  l.write("labels.txt", c.in.labels);
  l.write("trans.dat", c.in.trans);
  ASSERT_EQ(mkfifo((l.work + "/fifo").c_str(), 0600), 0);
  // Standard input is a pipe (run_program feeds it), never a hang.
  RunResult r = testsupport::run_program(l.copy_of_permsig(), c.args, kTrans9, l.work);
  expect_refused(r, l, c.err);
}

INSTANTIATE_TEST_SUITE_P(Cases, PermsigBadInputFile, ::testing::ValuesIn(kBadInputs), testsupport::CaseName());

TEST(PermsigBadInput, LabelsWithEveryAllowedSeparatorRun) {
  Layout l;
  l.write_nine();
  RunResult plain = l.run(kArgs);
  ASSERT_EQ(plain.status, 0) << plain.err;
  l.write("labels.txt", "1,1;0 0\t1\r\n0,\r\n1;0;0\n");
  RunResult mixed = l.run(kArgs);
  ASSERT_EQ(mixed.status, 0) << mixed.err;
  EXPECT_EQ(without_times(mixed.out), without_times(plain.out));
}

TEST(PermsigBadInput, ATemporaryFileThatExistsIsRefusedAndKept) {
  Layout l;
  l.write_nine();
  l.write("notes.txt", "my notes\n");
  RunResult r = l.run({"2", "0.5", "3", "labels.txt", "trans.dat", "notes.txt", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, temp_file_exists_error("notes.txt") + "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(l.work + "/notes.txt"), "my notes\n");
  // The miner itself, named as the temporary file, is kept too.
  const std::string miner = "../permsig_brindle_cache/fim_closed";
  r = l.run({"2", "0.5", "3", "labels.txt", "trans.dat", miner, "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the temporary file " + miner + " exists already"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(l.miner));
  r = l.run(kArgs);
  EXPECT_EQ(r.status, 0) << r.err;
  // A folder that does not exist: the file cannot be created.
  r = l.run({"2", "0.5", "3", "labels.txt", "trans.dat", "no/such/tmp.out", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("Error in function main: couldn't create the temporary file no/such/tmp.out (", 0), 0u)
      << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(PermsigBadInput, ASecondRunWithTheSameTemporaryFileIsRefused) {
  Layout l;
  l.write_nine();
  RunResult alone = l.run(kArgs);
  ASSERT_EQ(alone.status, 0) << alone.err;
  // While the first run's miner works, a second run with the same name
  // starts and must be refused; the first run's answer is unchanged.
  l.script_miner("if [ ! -e second.status ]; then\n"
                 "  '" + l.copy_of_permsig() + "' 2 0.5 3 labels.txt trans.dat tmp.out 0 > second.out 2> second.err\n"
                 "  echo $? > second.status\n"
                 "fi\n"
                 "exec '" STANDIN_MINER_PATH "' \"$@\"");
  RunResult first = l.run(kArgs);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(without_times(first.out), without_times(alone.out));
  EXPECT_EQ(read_file(l.work + "/second.status"), "1\n");
  EXPECT_EQ(read_file(l.work + "/second.out"), "");
  EXPECT_NE(read_file(l.work + "/second.err").find("the temporary file tmp.out exists already"), std::string::npos);
  EXPECT_FALSE(fs::exists(l.work + "/tmp.out"));
}

TEST(PermsigBadInput, ARunKilledWithSigkillLeavesItsTemporaryFileAndTheNextRunSaysSo) {
  Layout l;
  l.write_nine();
  // SIGKILL cannot be caught: nothing of permsig removes its file.
  l.script_miner("printf '0,1,2\\n' > \"$3\"; kill -KILL $PPID");
  RunResult killed = l.run(kArgs);
  EXPECT_EQ(killed.status, 128 + 9);
  ASSERT_TRUE(fs::exists(l.work + "/tmp.out"));
  l.script_miner("exec '" STANDIN_MINER_PATH "' \"$@\"");
  RunResult next = l.run(kArgs);
  EXPECT_EQ(next.status, 1);
  EXPECT_EQ(next.err, temp_file_exists_error("tmp.out") + "\n");
  EXPECT_EQ(next.out, "");
  EXPECT_EQ(read_file(l.work + "/tmp.out"), "0,1,2\n");  // refused, not taken
  // Removed, as the message says, the name is free again.
  fs::remove(l.work + "/tmp.out");
  RunResult again = l.run(kArgs);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_FALSE(fs::exists(l.work + "/tmp.out"));
}

// How a run ends: its temporary file goes on every end, and so do the -o
// and -p files unless the run completes. More than 8 MB of miner output,
// every line with an index beyond N: the reader splits such a file across
// its threads, and with -t 4 every one of them finds a broken line at once.
// Whichever thread fails first speaks; the run is repeated, as the others
// may come at any moment.
struct EndCase {
  const char* name;
  std::string miner;  // script body
  int status;
  std::string err;  // the one error line; empty: none
  int repeats = 1;  // runs with -t 4
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

const EndCase kEnds[] = {
    {"success", "exec '" STANDIN_MINER_PATH "' \"$@\"", 0, ""},
    {"miner fails after writing", "printf '0,1,2\\n' > \"$3\"; exit 2", 1,
     "Error in function load_patterns_first: the miner ../permsig_brindle_cache/fim_closed failed\n"},
    {"miner killed", "printf '0,1,2\\n' > \"$3\"; kill -9 $$", 1,
     "Error in function load_patterns_first: the miner ../permsig_brindle_cache/fim_closed failed\n"},
    {"bad miner output", "printf '0,1,99\\n' > \"$3\"", 1,
     "Error in function load_transactions while reading the file tmp.out\n"},
    {"bad miner output over 8 MB", "cat broken.out > \"$3\"", 1,
     "Error in function load_transactions while reading the file tmp.out\n", 12},
    {"permsig interrupted", "printf '0,1,2\\n' > \"$3\"; kill -INT $PPID; exec sleep 5", 128 + 2, ""},
    {"permsig terminated", "printf '0,1,2\\n' > \"$3\"; kill -TERM $PPID; exec sleep 5", 128 + 15, ""},
};

class PermsigRunEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(PermsigRunEnd, RemovesTheTemporaryFile) {
  const EndCase& c = GetParam();
  const std::string broken = testsupport::repeat("0,1,99\n", 1300000);
  ASSERT_GT(broken.size(), 8u << 20);
  for (bool outputs : {false, true}) {
    for (const char* threads : {"1", "4"}) {
      Layout l;
      l.write_nine();
      if (c.miner.find("broken.out") != std::string::npos) l.write("broken.out", broken);
      l.script_miner(c.miner);
      std::vector<std::string> args = kArgs;
      args.insert(args.begin(), {"-t", threads});
      if (outputs) args.insert(args.begin(), {"-o", "sig.tsv", "-p", "null.svg"});
      const int runs = std::string(threads) == "4" ? c.repeats : 1;
      for (int run = 0; run < runs; run++) {
        const std::string where =
            std::string("-t ") + threads + (outputs ? ", -o -p" : "") + ", run " + std::to_string(run);
        RunResult r = l.run(args);
        EXPECT_EQ(r.status, c.status) << where << ": " << r.err;
        EXPECT_EQ(r.err, c.err) << where;
        EXPECT_FALSE(fs::exists(l.work + "/tmp.out")) << where;
        EXPECT_EQ(fs::exists(l.work + "/sig.tsv"), outputs && c.status == 0) << where;
        EXPECT_EQ(fs::exists(l.work + "/null.svg"), outputs && c.status == 0) << where;
        if (testing::Test::HasFailure()) return;  // one report, not a run of them
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PermsigRunEnd, ::testing::ValuesIn(kEnds), testsupport::CaseName());

// permsig killed with SIGKILL while its miner runs: the miner goes too,
// whichever thread started it (the main thread for the first load and the
// listing, a search thread for a level mined on demand), so that it cannot
// write on into the file of the run.
struct KilledRunCase {
  const char* name;
  std::vector<std::string> args;
  std::string miner;  // script body; writes its pid to miner.pids when it hangs
  Layout::Script kind = Layout::Script::plain;
};
void PrintTo(const KilledRunCase& c, std::ostream* os) { *os << c.name; }

const std::string kHang = "echo $$ >> miner.pids; exec sleep 60";
const KilledRunCase kKilledRuns[] = {
    {"the first load", {"640", "0.05", "1", "labels.txt", "trans.dat", "tmp.out", "0"}, kHang},
    {"a level mined on demand", {"-t", "3", "640", "0.05", "10", "labels.txt", "trans.dat", "tmp.out", "0"},
     kHang},
    {"the listing",
     {"-o", "sig.tsv", "3", "1", "3", "labels.txt", "trans.dat", "tmp.out", "0"},
     "if [ \"$1\" = -f ]; then " + kHang + "; fi\nexec '" STANDIN_MINER_PATH "' \"$@\"", Layout::Script::own},
};

class PermsigKilledRun : public ::testing::TestWithParam<KilledRunCase> {};

TEST_P(PermsigKilledRun, LeavesNoMinerRunning) {
  const KilledRunCase& c = GetParam();
  Layout l;
  l.write_nine();
  l.script_miner(c.miner, c.kind);
  const pid_t permsig = start_in_background(l.copy_of_permsig(), c.args, l.work);
  ASSERT_GT(permsig, 0);
  const std::vector<pid_t> miners = wait_for_pids(l.work + "/miner.pids", 1, 60);
  ASSERT_EQ(miners.size(), 1u);
  EXPECT_FALSE(process_gone(miners[0]));
  kill(permsig, SIGKILL);
  int status;
  ASSERT_EQ(waitpid(permsig, &status, 0), permsig);
  EXPECT_TRUE(wait_until_gone(miners[0], 10)) << "the miner outlived permsig";
  if (!process_gone(miners[0])) kill(miners[0], SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Cases, PermsigKilledRun, ::testing::ValuesIn(kKilledRuns), testsupport::CaseName());

TEST(PermsigBadInput, TheMinerGetsALimitBelowTheFreeSpace) {
  Layout l;
  l.write_nine();
  l.script_miner("echo \"$2\" >> limits.log\nshift 2\nexec '" STANDIN_MINER_PATH "' \"$@\"",
                 Layout::Script::own_with_limit);
  RunResult r = l.run(kArgs);
  ASSERT_EQ(r.status, 0) << r.err;
  struct statvfs fs_info;
  ASSERT_EQ(statvfs(l.work.c_str(), &fs_info), 0);
  const unsigned long long free_now = (unsigned long long)fs_info.f_bavail * fs_info.f_frsize;
  std::istringstream limits(read_file(l.work + "/limits.log"));
  unsigned long long limit;
  int runs = 0;
  while (limits >> limit) {
    runs++;
    EXPECT_GT(limit, 0u);
    // 15/16 of the free space, give or take what others write meanwhile.
    EXPECT_LT(limit, free_now - free_now / 32);
  }
  EXPECT_GE(runs, 1);

  // A miner stopped by its limit fails the run and leaves nothing behind.
  l.script_miner("echo 'Error: the output would exceed the limit of 1 bytes set with -l' >&2; rm -f \"$5\"; exit 1",
                 Layout::Script::own_with_limit);
  r = l.run(kArgs);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Error: the output would exceed the limit of 1 bytes set with -l\n"
            "Error in function load_patterns_first: the miner ../permsig_brindle_cache/fim_closed failed\n");
  EXPECT_FALSE(fs::exists(l.work + "/tmp.out"));
}

TEST(PermsigBadInput, MemoryGuardNamesTheSupportTheListsAndTheBytes) {
  Layout l;
  l.write_nine();
  RunResult free_run = l.run(kArgs);
  ASSERT_EQ(free_run.status, 0) << free_run.err;
  // Supports 3 to 9 hold 10 lists of 45 indices: 10 * 8 + 45 * 4 bytes.
  RunResult r = l.run({"-m", "259", "2", "0.5", "3", "labels.txt", "trans.dat", "tmp.out", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Error in function allocate_space_next_read: the 10 transaction lists of supports 3 to 9 need 260 "
            "bytes, more than the 259 bytes of memory available (the limit set with -m)\n");
  EXPECT_EQ(r.out.find("Finished loading"), std::string::npos);
  EXPECT_FALSE(fs::exists(l.work + "/tmp.out"));
  // Exactly enough for them: the search then needs support 2 (3 lists of
  // 2 indices, 48 bytes) and stops there.
  r = l.run({"-m", "260", "2", "0.5", "3", "labels.txt", "trans.dat", "tmp.out", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Error in function allocate_space_next_read: the 3 transaction lists of support 2 need 48 bytes, "
            "more than the 0 bytes of memory available (the limit set with -m)\n");
  // Room for all: the same output as without a limit.
  r = l.run({"-m", "308", "2", "0.5", "3", "labels.txt", "trans.dat", "tmp.out", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(without_times(r.out), without_times(free_run.out));
}

TEST(PermsigBadInput, AFailedWriteToStandardOutputIsAnError) {
  Layout l;
  l.write_nine();
  // Caught when the output is flushed before the first miner run ...
  RunResult r = testsupport::run_program(
      "/bin/sh", {"-c", "'" + l.copy_of_permsig() + "' 2 0.5 3 labels.txt trans.dat tmp.out 0 > /dev/full"}, "",
      l.work);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error in function load_patterns_first: couldn't write to the standard output\n");
  EXPECT_FALSE(fs::exists(l.work + "/tmp.out"));
  // ... and at the end: the reader takes the lines before the only miner
  // run and leaves; the rest of the report is refused (SIGPIPE ignored).
  l.script_miner("'" STANDIN_MINER_PATH "' \"$@\"; s=$?; sleep 0.3; exit $s");
  r = testsupport::run_program(
      "/bin/sh",
      {"-c", "trap '' PIPE; ('" + l.copy_of_permsig() +
                 "' 2 0.5 0 labels.txt trans.dat tmp.out 0; echo $? > status) | head -n 4 > /dev/null"},
      "", l.work);
  EXPECT_EQ(read_file(l.work + "/status"), "1\n");
  EXPECT_EQ(r.err, "Error in function main: couldn't write to the standard output\n");
  EXPECT_FALSE(fs::exists(l.work + "/tmp.out"));
  // ... and with SIGPIPE as a shell leaves it, the signal ends the run and
  // takes the temporary file and the unfinished -o and -p files with it.
  r = testsupport::run_program(
      "/bin/sh",
      {"-c", "('" + l.copy_of_permsig() +
                 "' -o sig.tsv -p null.svg 2 0.5 0 labels.txt trans.dat tmp.out 0; echo $? > status) | "
                 "head -n 4 > /dev/null"},
      "", l.work);
  EXPECT_EQ(read_file(l.work + "/status"), "141\n");
  for (const char* name : {"tmp.out", "sig.tsv", "null.svg"}) EXPECT_FALSE(fs::exists(l.work + "/" + name)) << name;
}

}  // namespace
