#include "temp_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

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
  fprintf(stderr, "Error in function %s: %s %s\n", fn, what, path);
  exit(1);
}

// Creates `path` exclusively (mode 0600), locked: where the file system
// can, the file is made without a name, locked and then linked at `path`,
// so that no process ever sees the name without the lock; elsewhere the
// name is made first and locked at once. -1 with errno of the exclusive
// creation on failure.
int create_locked(const char* path) {
  const char* slash = strrchr(path, '/');
  const std::string dir = !slash ? "." : slash == path ? "/" : std::string(path, slash);
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) {
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (flock(fd, LOCK_EX) == 0 && linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0)
      return fd;
    close(fd);  // the plain creation below gives the error of the name
  }
  fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) flock(fd, LOCK_EX);
  return fd;
}

// True when a running permsig holds the file at `path` (its lock).
bool held_by_a_run(const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

}  // namespace

TempReservation try_reserve_temp_file(const char* path) {
  temp_fd = create_locked(path);
  if (temp_fd < 0) {
    if (errno == EEXIST) return held_by_a_run(path) ? TempReservation::kHeld : TempReservation::kTaken;
    fprintf(stderr, "Error in function main: couldn't create the temporary file %s (%s)\n", path,
            strerror(errno));
    exit(1);
  }
  temp_file.remember(path, temp_fd);
  static bool handlers_installed = false;
  if (!handlers_installed) {
    handlers_installed = true;
    atexit(remove_at_exit);
    remove_on_signal(&temp_file);
  }
  return TempReservation::kReserved;
}

void refuse_temp_file(const char* path) {
  fprintf(stderr,
          "Error in function main: the temporary file %s exists already (permsig creates it "
          "and removes it at the end: give a name that no file has)\n",
          path);
  exit(1);
}

void reserve_temp_file(const char* path) {
  if (try_reserve_temp_file(path) != TempReservation::kReserved) refuse_temp_file(path);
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
    fprintf(stderr, "Error in function %s: the miner %s left no output file %s\n", fn, miner,
            temp_file.path);
    exit(1);
  }
  if (!temp_file.path_names_it())
    fail(fn, "the temporary file was replaced during the run:", temp_file.path);
  char head[MARKER_LEN];
  if (now.st_size == (off_t)MARKER_LEN && pread(temp_fd, head, MARKER_LEN, 0) == (ssize_t)MARKER_LEN &&
      memcmp(head, MARKER, MARKER_LEN) == 0) {
    fprintf(stderr, "Error in function %s: the miner %s did not write its output file %s\n", fn,
            miner, temp_file.path);
    exit(1);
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
