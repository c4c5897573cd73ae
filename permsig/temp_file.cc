#include "temp_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fail.h"
#include "output_file.h"
#include "owned_file.h"

namespace permsig {

namespace {

// No miner output ends in a byte other than a line end, so a file that
// still holds exactly this text was not written by the miner.
constexpr char MARKER[] = "reserved by permsig";
constexpr size_t MARKER_LEN = sizeof MARKER - 1;

int temp_fd = -1;
int temp_id = -1;  // among the run's files (output_file.h)
const char* temp_path = nullptr;
int creation_error = 0;  // errno of the last failed creation

[[noreturn]] void fail(const char* fn, const char* what, const char* path) {
  fail_run("Error in function %s: %s %s\n", fn, what, path);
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
  // The miner started when a signal ends the run is stopped before the
  // files go, and the progress line is erased.
  outfile::on_signal(on_ending_signal);
  const outfile::Created file = outfile::create(path, outfile::Kind::kTemporary);
  if (file.fd < 0) {
    if (file.clash != outfile::Clash::kNone)
      fail_run("Error in function main: the temporary file %s is an input file\n", path);
    if (file.error == EEXIST) return held_by_a_run(path) ? TempReservation::kHeld : TempReservation::kTaken;
    creation_error = file.error;
    return TempReservation::kFailed;
  }
  temp_fd = file.fd;
  temp_id = file.id;
  temp_path = path;
  return TempReservation::kReserved;
}

void refuse_temp_file(const char* path) {
  // It may be the user's, or another run's that is still going: never
  // taken. What a killed run leaves is only the user's to remove.
  fail_run("Error in function main: the temporary file %s exists already (permsig creates it "
           "and removes it at the end, but a run killed with SIGKILL leaves it behind: remove "
           "it if no run is using it, or give a name that no file has)\n",
           path);
}

void temp_file_error(const char* path) {
  fail_run("Error in function main: couldn't create the temporary file %s (%s)\n", path,
           strerror(creation_error));
}

void reserve_temp_file(const char* path) {
  const TempReservation r = try_reserve_temp_file(path);
  if (r == TempReservation::kFailed) temp_file_error(path);
  if (r != TempReservation::kReserved) refuse_temp_file(path);
}

int64_t prepare_temp_file() {
  if (ftruncate(temp_fd, 0) != 0 || pwrite(temp_fd, MARKER, MARKER_LEN, 0) != (ssize_t)MARKER_LEN)
    fail("prepare_temp_file", "couldn't write the temporary file", temp_path);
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
  if (lstat(temp_path, &now) != 0) {
    fail_run("Error in function %s: the miner %s left no output file %s\n", fn, miner,
            temp_path);
  }
  if (!outfile::names(temp_id))
    fail(fn, "the temporary file was replaced during the run:", temp_path);
  char head[MARKER_LEN];
  if (now.st_size == (off_t)MARKER_LEN && pread(temp_fd, head, MARKER_LEN, 0) == (ssize_t)MARKER_LEN &&
      memcmp(head, MARKER, MARKER_LEN) == 0) {
    fail_run("Error in function %s: the miner %s did not write its output file %s\n", fn,
            miner, temp_path);
  }
}

void empty_temp_file() {
  if (ftruncate(temp_fd, 0) != 0) fail("empty_temp_file", "couldn't empty the temporary file", temp_path);
}

void release_temp_file() {
  outfile::discard(temp_id);
  temp_id = -1;
  temp_path = nullptr;
  if (temp_fd >= 0) close(temp_fd);
  temp_fd = -1;
}

}  // namespace permsig
