#include "owned_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

bool OwnedFile::remember(const char* p, int fd) {
  path = p;
  struct stat st;
  known = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  dev = known ? st.st_dev : 0;
  ino = known ? st.st_ino : 0;
  return known;
}

bool OwnedFile::path_names_it() const {
  struct stat now;
  return known && path && lstat(path, &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == dev &&
         now.st_ino == ino;
}

bool OwnedFile::remove() const { return path_names_it() && unlink(path) == 0; }

volatile pid_t running_child = 0;
std::mutex child_start_lock;

namespace {

struct SignalRemoval {
  const OwnedFile* file;
  const volatile bool* kept;
};
SignalRemoval removals[8];
volatile sig_atomic_t n_removals = 0;

void stop_child_and_remove() {
  const pid_t child = running_child;
  if (child > 0) kill(child, SIGTERM);
  for (int i = 0; i < n_removals; i++)
    if (!removals[i].kept || !*removals[i].kept) removals[i].file->remove();
}

void remove_and_raise(int sig) {
  stop_child_and_remove();
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void remove_on_signal(const OwnedFile* file, const volatile bool* kept) {
  if (n_removals >= 8) return;
  removals[n_removals] = {file, kept};
  n_removals = n_removals + 1;
  if (n_removals == 1)
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, remove_and_raise);
}

void stop_children_and_remove_files() {
  // Once; the lock is kept: no child starts after this.
  static std::once_flag once;
  std::call_once(once, [] {
    child_start_lock.lock();
    stop_child_and_remove();
  });
}
