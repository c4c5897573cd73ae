#include "temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "fail.h"
#include "owned_file.h"

namespace {

// No miner output ends in a byte other than a line end, so a file that
// still holds exactly this text was not written by the miner.
constexpr char MARKER[] = "reserved by permsig";
constexpr size_t MARKER_LEN = sizeof MARKER - 1;

int temp_fd = -1;
OwnedFile temp_file;

void remove_at_exit() { temp_file.remove(); }

[[noreturn]] void fail(const char* fn, const char* what, const char* path) {
  fail_run("Error in function %s: %s %s\n", fn, what, path);
}

}  // namespace

void reserve_temp_file(const char* path) {
  temp_fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (temp_fd < 0) {
    if (errno == EEXIST) {
      // It may be the user's, or another run's that is still going: never
      // taken. What a killed run leaves is only the user's to remove.
      fail_run("Error in function main: the temporary file %s exists already (permsig creates it "
               "and removes it at the end, but a run killed with SIGKILL leaves it behind: remove "
               "it if no run is using it, or give a name that no file has)\n",
               path);
    }
    fail_run("Error in function main: couldn't create the temporary file %s (%s)\n", path,
             strerror(errno));
  }
  temp_file.remember(path, temp_fd);
  static bool handlers_installed = false;
  if (!handlers_installed) {
    handlers_installed = true;
    atexit(remove_at_exit);
    remove_on_signal(&temp_file);
  }
}

int64_t prepare_temp_file() {
  if (ftruncate(temp_fd, 0) != 0 || pwrite(temp_fd, MARKER, MARKER_LEN, 0) != (ssize_t)MARKER_LEN)
    fail("prepare_temp_file", "couldn't write the temporary file", temp_file.path);
  struct statvfs fs;
  if (fstatvfs(temp_fd, &fs) != 0) return -1;
  unsigned long long free_bytes;
  if (__builtin_mul_overflow((unsigned long long)fs.f_bavail, (unsigned long long)fs.f_frsize,
                             &free_bytes))
    return INT64_MAX;
  free_bytes -= free_bytes / 16;
  return free_bytes > (unsigned long long)INT64_MAX ? INT64_MAX : (int64_t)free_bytes;
}

void check_temp_file(const char* fn, const char* miner) {
  struct stat now;
  if (lstat(temp_file.path, &now) != 0) {
    fail_run("Error in function %s: the miner %s left no output file %s\n", fn, miner,
             temp_file.path);
  }
  if (!temp_file.path_names_it())
    fail(fn, "the temporary file was replaced during the run:", temp_file.path);
  char head[MARKER_LEN];
  if (now.st_size == (off_t)MARKER_LEN && pread(temp_fd, head, MARKER_LEN, 0) == (ssize_t)MARKER_LEN &&
      memcmp(head, MARKER, MARKER_LEN) == 0) {
    fail_run("Error in function %s: the miner %s did not write its output file %s\n", fn,
             miner, temp_file.path);
  }
}

void empty_temp_file() {
  if (ftruncate(temp_fd, 0) != 0) fail("empty_temp_file", "couldn't empty the temporary file", temp_file.path);
}

void release_temp_file() {
  temp_file.remove();
  temp_file = OwnedFile();
  if (temp_fd >= 0) close(temp_fd);
  temp_fd = -1;
}
