// permsig's command line, parsed in the test process: the thread count of
// -t against the cores this process may run on.
#include "arguments.h"

#include <getopt.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <string>
#include <vector>

#include "cli.h"

using namespace permsig;

namespace {

Arguments parse(std::vector<std::string> args) {
  args.insert(args.begin(), "permsig");
  for (const char* a : {"10", "0.05", "1", "labels.txt", "trans.dat", "tmp.out", "0"}) args.push_back(a);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  optind = 0;  // glibc: a fresh scan
  return parse_arguments((int)args.size(), argv.data());
}

TEST(PermsigArguments, ThreadsAreAtMostTheAvailableCores) {
  const int cores = cli::available_cores();
  ASSERT_GE(cores, 1);
  const struct {
    const char* t;
    int threads;
  } cases[] = {
      {"1", 1},
      {"0", cores},
      {"4096", cores},
      {"1000", cores},
  };
  for (const auto& c : cases) EXPECT_EQ(parse({"-t", c.t}).n_threads, c.threads) << "-t " << c.t;
  EXPECT_EQ(parse({}).n_threads, 1);
  EXPECT_EQ(parse({"-t", std::to_string(cores)}).n_threads, cores);
  EXPECT_EQ(parse({"-t", std::to_string(cores + 1)}).n_threads, cores);

  // The cores are those the process may run on, not the machine's.
  cpu_set_t all, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (!CPU_ISSET(first, &all)) first++;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int on_one = parse({"-t", "3"}).n_threads;
  const int all_on_one = parse({"-t", "0"}).n_threads;
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(on_one, 1);
  EXPECT_EQ(all_on_one, 1);
}

}  // namespace
