/*
 * Checks how run_miner turns the outcome of a run function into an exit status and text on
 * standard error. run_captured points descriptor 2 at a temporary file around the call, so the
 * tests see the exact bytes written. The last test covers the handling of SIGPIPE instead of
 * messages.
 */
#include "miner_main.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

#include "errors.h"
#include "run_program.h"

namespace fim {
namespace {

// run_miner(run, 2, {"prog", "arg"}) with standard error captured: the
// status and what went to standard error.
struct Outcome {
  int status;
  std::string err;
};

Outcome run_captured(int (*run)(int, char**)) {
  const std::string path = testsupport::make_temp_dir() + "/err";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  // Text buffered before the switch must leave first, or it would land in the captured file.
  fflush(stderr);
  const int saved = dup(2);
  dup2(fd, 2);
  close(fd);
  char prog[] = "prog", arg[] = "arg";
  char* argv[] = {prog, arg, nullptr};
  const int status = run_miner(run, 2, argv);
  // Flushed while descriptor 2 still is the file; after the restore the text would miss it.
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  return {status, testsupport::read_file(path)};
}

TEST(MinerMain, FailuresAreOneLineAndStatusOne) {
  const struct {
    const char* name;
    int (*run)(int, char**);
    Outcome want;
  } cases[] = {
      {"status passed on", [](int argc, char** argv) {
         // 9 is returned if the arguments did not arrive unchanged, which the expected status 0
         // then exposes.
         return argc == 2 && std::string(argv[1]) == "arg" ? 0 : 9;
       }, {0, ""}},
      {"other status", [](int, char**) { return 3; }, {3, ""}},
      {"FimError: its message", [](int, char**) -> int {
         throw FimError("Error: cannot open 'x'");
       }, {1, "Error: cannot open 'x'\n"}},
      {"out of memory", [](int, char**) -> int { throw std::bad_alloc(); },
       {1, "Error: out of memory\n"}},
      {"other exception", [](int, char**) -> int { throw std::length_error("vector too long"); },
       {1, "Error: vector too long\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = run_captured(c.run);
    EXPECT_EQ(got.status, c.want.status);
    EXPECT_EQ(got.err, c.want.err);
  }
}

TEST(MinerMain, AClosedPipeIsNoSignal) {
  // Starting from the default action, an ignored signal inherited from the parent process cannot
  // make the test pass.
  signal(SIGPIPE, SIG_DFL);
  const Outcome got = run_captured([](int, char**) {
    int fds[2];
    if (pipe(fds) != 0) return 2;
    // With its only read end closed, the pipe makes the next write raise SIGPIPE or, if that is
    // ignored, fail with EPIPE.
    close(fds[0]);
    // Killed here if SIGPIPE were not ignored; EPIPE is the write error.
    const bool epipe = write(fds[1], "x", 1) < 0 && errno == EPIPE;
    close(fds[1]);
    return epipe ? 0 : 4;
  });
  EXPECT_EQ(got.status, 0);
  signal(SIGPIPE, SIG_DFL);
}

}  // namespace
}  // namespace fim
