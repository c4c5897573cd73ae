// Starting a child process: its descriptors as asked, exec errors reported,
// and a child that ends when the thread that started it ends.
#include "child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

using namespace permsig;

namespace {

std::string read_all(int fd) {
  std::string s;
  char buf[256];
  ssize_t k;
  while ((k = read(fd, buf, sizeof buf)) > 0) s.append(buf, (size_t)k);
  return s;
}

TEST(ChildProcess, DescriptorsAndExitStatus) {
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(null_fd, 0);
  std::string sh = "/bin/sh", c = "-c", script = "read x || echo eof; echo out; echo err >&2; exit 3";
  char* argv[] = {sh.data(), c.data(), script.data(), nullptr};
  ChildSetup setup;
  setup.fd[0] = null_fd;
  setup.fd[1] = out[1];
  setup.fd[2] = null_fd;
  const pid_t pid = start_child(sh.c_str(), argv, setup);
  ASSERT_GT(pid, 0);
  close(out[1]);
  close(null_fd);
  EXPECT_EQ(read_all(out[0]), "eof\nout\n");
  close(out[0]);
  int status;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST(ChildProcess, AProgramThatCannotStartIsAnError) {
  for (const char* path : {"/nonexistent/miner", "/dev/null", "/"}) {
    std::string p = path;
    char* argv[] = {p.data(), nullptr};
    errno = 0;
    EXPECT_EQ(start_child(path, argv), -1) << path;
    EXPECT_NE(errno, 0) << path;
  }
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child that could not start is waited for";
  EXPECT_EQ(errno, ECHILD);
}

// The child's parent is the thread that started it: when that thread ends,
// the child is killed, though the process lives on.
TEST(ChildProcess, EndsWithTheThreadThatStartedIt) {
  pid_t pid = -1;
  std::thread starter([&] {
    std::string sleep = "/bin/sleep", seconds = "30";
    char* argv[] = {sleep.data(), seconds.data(), nullptr};
    pid = start_child(sleep.c_str(), argv);
  });
  starter.join();
  ASSERT_GT(pid, 0);
  int status;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

}  // namespace
