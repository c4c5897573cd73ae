// Shared by the command-line tests of permsig: a temporary tree in which
// permsig runs with a miner of the test's choice, small fixtures, random
// labelled data sets, and helpers to compare outputs.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace permsig_cli {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::RunResult;
using testsupport::write_file;

// Nine transactions and their labels: the small data set of most tests.
inline const std::string kTrans9 = "1 2 3\n1 2\n2 3 4\n1 4\n2\n1 2 3 4\n3 4\n1 3\n2 4\n";
inline const std::string kLabels9 = "1\n1\n0\n0\n1\n0\n1\n0\n0\n";

// A temporary tree with the miner in place and permsig's working folder.
struct Layout {
  std::string root = testsupport::make_temp_dir();
  std::string work = root + "/work";
  std::string miner = root + "/permsig_brindle_cache/fim_closed";

  explicit Layout(const std::string& miner_exe = STANDIN_MINER_PATH) {
    fs::create_directories(work);
    fs::create_directories(root + "/permsig_brindle_cache");
    if (!miner_exe.empty()) fs::create_symlink(miner_exe, miner);
  }
  // How a script miner answers permsig's `--version`: as a miner of the
  // plain interface (it refuses, and then gets exactly its four arguments
  // in every run), or as the toolkit's own, which gets the output limit
  // "-l BYTES", the threads "-t N" and, in the store's runs, "-f packed"
  // first (all shifted away before the body unless own_with_limit, so that
  // a body writes text, which permsig takes from its own miner too) and,
  // in the listing's run, "-f" and a format before the four.
  enum class Script { plain, own, own_with_limit };
  // Uses a shell script as the miner; $1..$4 are its four arguments ($1
  // and $2 are "-f" and a format in an own miner's listing run, then the
  // four). The body never sees the `--version` question.
  void script_miner(const std::string& body, Script kind = Script::plain) {
    fs::remove(miner);  // never write through the link to the stand-in
    std::string head = "#!/bin/sh\n";
    if (kind == Script::plain)
      head += "[ \"$1\" = --version ] && exit 2\n";
    else
      head += "[ \"$1\" = --version ] && { echo 'fim_closed script'; exit 0; }\n";
    if (kind == Script::own)
      head += "[ \"$1\" = -l ] && shift 2\n[ \"$1\" = -t ] && shift 2\n"
              "[ \"$1\" = -f ] && [ \"$2\" = packed ] && shift 2\n";
    write_file(miner, head + body + "\n");
    chmod(miner.c_str(), 0755);
  }
  void write(const std::string& name, const std::string& content) const {
    write_file(work + "/" + name, content);
  }
  // Writes trans.dat and labels.txt: kTrans9 and kLabels9.
  void write_nine() const {
    write("trans.dat", kTrans9);
    write("labels.txt", kLabels9);
  }
  // Runs permsig from a copy at <tmp>/work/bin, beside which no miner
  // lies, so that only the miner of this layout can be found.
  RunResult run(const std::vector<std::string>& args) {
    return testsupport::run_program(copy_of_permsig(), args, "", work);
  }
  // The same with permsig's address space limited to `bytes`.
  RunResult run_with_memory_limit(uint64_t bytes, const std::vector<std::string>& args) {
    return testsupport::run_program_with_memory_limit(bytes, copy_of_permsig(), args, work);
  }
  const std::string& copy_of_permsig() {
    if (exe.empty()) {
      exe = work + "/bin/permsig";
      fs::create_directories(work + "/bin");
      fs::copy_file(PERMSIG_PATH, exe);
    }
    return exe;
  }
  std::string exe;
  // Runs a copy of another build of permsig, at <tmp>/work/bin/NAME.
  RunResult run_build(const std::string& src, const std::string& name,
                      const std::vector<std::string>& args) {
    std::string dst = work + "/bin/" + name;
    if (!fs::exists(dst)) {
      fs::create_directories(work + "/bin");
      fs::copy_file(src, dst);
    }
    return testsupport::run_program(dst, args, "", work);
  }
  // The usual argument list with the given J, alpha, sigma_lamp and seed.
  RunResult run(const std::string& J, const std::string& alpha, const std::string& sigma,
                const std::string& seed = "0") {
    return run({J, alpha, sigma, "labels.txt", "trans.dat", "tmp.out", seed});
  }
};

inline std::string line_with(const std::string& out, const std::string& start) {
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(start, 0) == 0) return line;
  return "<no line starting with '" + start + "'>";
}

// What permsig prints on standard output for a wrong argument count or an
// unknown option.
inline const std::string kUsageLine =
    "PERMSIG: J alpha sigma_lamp class_labels_file transactions_file tmp_filename seed\n";

// permsig's refusal of a temporary file name that exists (no line end).
inline std::string temp_file_exists_error(const std::string& name) {
  return "Error in function main: the temporary file " + name +
         " exists already (permsig creates it and removes it at the end, but a run killed with "
         "SIGKILL leaves it behind: remove it if no run is using it, or give a name that no file has)";
}

// A run refused before it starts: status 1, the one error line `err`,
// nothing on standard output, no temporary file left.
inline void expect_refused(const RunResult& r, const Layout& l, const std::string& err) {
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(std::filesystem::exists(l.work + "/tmp.out"));
}

// Drops the CPU-time figures, which differ from run to run.
inline std::string without_times(const std::string& out) {
  std::istringstream in(out);
  std::string line, kept;
  while (std::getline(in, line))
    if (line.find(" (s).") == std::string::npos && line.find("Peak memory") == std::string::npos)
      kept += line + "\n";
  return kept;
}

// Every line kept, the CPU-time and peak-memory figures replaced by "T"
// and "M", so that outputs compare line for line.
inline std::string with_times_masked(const std::string& out) {
  std::istringstream in(out);
  std::string line, kept;
  while (std::getline(in, line)) {
    const size_t colon = line.rfind(": ");
    if (colon != std::string::npos && line.size() > 5 && line.compare(line.size() - 5, 5, " (s).") == 0)
      line = line.substr(0, colon) + ": T (s).";
    else if (line.rfind("Peak memory consumption", 0) == 0 && line.find(": ") != std::string::npos)
      line = line.substr(0, line.find(": ")) + ": M";
    kept += line + "\n";
  }
  return kept;
}

// The output without the five report lines of every permutation; their
// number goes to *dropped.
inline std::string without_permutation_lines(const std::string& out, size_t* dropped) {
  static const char* const kStarts[] = {"Permutation=", "Total time elapsed in permutation ",
                                        "Mining time in permutation ", "File I/O time in permutation ",
                                        "Time computing cell-counts and P-values in permutation "};
  std::istringstream in(out);
  std::string line, kept;
  *dropped = 0;
  while (std::getline(in, line)) {
    bool drop = false;
    for (const char* start : kStarts) drop |= line.rfind(start, 0) == 0;
    if (drop)
      ++*dropped;
    else
      kept += line + "\n";
  }
  return kept;
}

struct Data {
  int n_items;
  std::vector<std::vector<int>> trans;
  std::vector<int> labels;
};

inline Data random_data(unsigned rng_seed, int n_trans, int n_items, double density, double positive) {
  std::mt19937 gen(rng_seed);
  std::uniform_real_distribution<double> u(0, 1);
  Data d{n_items, {}, {}};
  for (int t = 0; t < n_trans; t++) {
    std::vector<int> items;
    for (int i = 0; i < n_items; i++)
      if (u(gen) < density) items.push_back(i + 1);
    d.trans.push_back(items);
    d.labels.push_back(u(gen) < positive);
  }
  // permsig needs both classes.
  if (n_trans >= 2 && std::count(d.labels.begin(), d.labels.end(), d.labels[0]) == n_trans)
    d.labels[0] = 1 - d.labels[0];
  return d;
}

// The parameters of a random data set, for tables of cases.
struct DataShape {
  unsigned rng_seed;
  int n_trans, n_items;
  double density, positive;
};

inline Data random_data(const DataShape& s) {
  return random_data(s.rng_seed, s.n_trans, s.n_items, s.density, s.positive);
}

inline std::string trans_text(const Data& d) {
  std::string s;
  for (const auto& t : d.trans) {
    for (size_t k = 0; k < t.size(); k++) {
      if (k) s += ' ';
      s += std::to_string(t[k]);
    }
    s += "\n";
  }
  return s;
}

inline std::string labels_text(const Data& d) {
  std::string s;
  for (int v : d.labels) s += std::to_string(v) + "\n";
  return s;
}

// Writes a data set as trans.dat and labels.txt into a layout.
inline void write_data(const Layout& l, const Data& d) {
  l.write("trans.dat", trans_text(d));
  l.write("labels.txt", labels_text(d));
}

// Starts `exe args` in the folder `cwd` without waiting for it, with its
// standard input, output and error on /dev/null; returns its pid.
inline pid_t start_in_background(const std::string& exe, const std::vector<std::string>& args,
                                 const std::string& cwd) {
  const testsupport::ArgVector argv(exe, args);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; fd++) dup2(null_fd, fd);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// True when no process `pid` runs any more: it is gone, or a zombie that
// nobody reaps.
inline bool process_gone(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

// The pids written to `path`, one a line, once there are `n` of them
// (waiting at most `seconds`); fewer if they do not come.
inline std::vector<pid_t> wait_for_pids(const std::string& path, size_t n, double seconds) {
  std::vector<pid_t> pids;
  for (int tries = 0; tries < seconds * 100; tries++) {
    pids.clear();
    std::istringstream in(read_file(path));
    long pid;
    while (in >> pid) pids.push_back((pid_t)pid);
    if (pids.size() >= n) break;
    usleep(10000);
  }
  return pids;
}

// Waits at most `seconds` for process `pid` to be gone; true if it is.
inline bool wait_until_gone(pid_t pid, double seconds) {
  for (int tries = 0; tries < seconds * 100; tries++) {
    if (process_gone(pid)) return true;
    usleep(10000);
  }
  return process_gone(pid);
}

}  // namespace permsig_cli
