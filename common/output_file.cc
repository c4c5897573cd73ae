#include "output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace outfile {

namespace {

// The signals that end a run and discard its files: the three a user or
// the system sends to stop it, and a write to a pipe whose reader has gone
// (`permsig ... | head`).
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

struct Identity {
  dev_t dev;
  ino_t ino;
};

bool same(const struct stat& st, const Identity& id) {
  return st.st_dev == id.dev && st.st_ino == id.ino;
}

// The regular files held: a slot goes free -> filling -> held, then kept
// (the run succeeded) or busy -> gone (discarded), or back to free
// (discard(), which forgets it). Whoever moves a slot from held to busy
// does the discarding, so a signal handler and an exit handler never both
// do it. Everything here can be read from a signal handler: no heap.
enum State : int { kFree, kFilling, kHeld, kKept, kBusy, kGone };

struct Entry {
  std::atomic<int> state{kFree};
  Kind kind = Kind::kOutput;
  int fd = -1;  // the unit's own descriptor of the file
  Identity id{};
  char path[PATH_MAX];
};

constexpr int kMaxFiles = 16;
Entry entries[kMaxFiles];

std::vector<Identity> inputs;
void (*signal_first)() = nullptr;

// Empties the file and unlinks its path if it still names it.
void discard_entry(Entry& e) {
  if (ftruncate(e.fd, 0) != 0) {
    // Nothing more can be done; the run fails anyway.
  }
  struct stat now;
  if (lstat(e.path, &now) == 0 && S_ISREG(now.st_mode) && same(now, e.id)) unlink(e.path);
  close(e.fd);
  e.fd = -1;
}

void at_exit(int status, void*) {
  if (status == 0)
    for (Entry& e : entries) {
      int held = kHeld;
      if (e.kind == Kind::kOutput) e.state.compare_exchange_strong(held, kKept);
    }
  discard_all();
}

void on_fatal_signal(int sig) {
  const int saved_errno = errno;
  if (signal_first) signal_first();
  discard_all();
  // Blocked while this handler runs: delivered, with the default action,
  // as it returns.
  signal(sig, SIG_DFL);
  raise(sig);
  errno = saved_errno;
}

void on_file_size_signal(int) {}

// Installs `handler` for `sig` unless the process was started with `sig`
// ignored or handled.
void handle(int sig, void (*handler)(int), int flags) {
  struct sigaction old;
  if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
  struct sigaction act {};
  act.sa_handler = handler;
  act.sa_flags = flags;
  sigemptyset(&act.sa_mask);
  for (int s : kEndingSignals) sigaddset(&act.sa_mask, s);
  sigaction(sig, &act, nullptr);
}

void install_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    on_exit(at_exit, nullptr);
    for (int sig : kEndingSignals) handle(sig, on_fatal_signal, 0);
    handle(SIGXFSZ, on_file_size_signal, SA_RESTART);
  });
}

// Creates `path` exclusively (mode 0600), locked (flock): where the file
// system can, the file is made without a name, locked and then linked at
// `path`, so that no process ever sees the name without the lock; elsewhere
// the name is made first and locked at once. -1 with errno of the
// exclusive creation on failure.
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

}  // namespace

void add_input(const char* path) {
  struct stat st;
  if (stat(path, &st) == 0 && S_ISREG(st.st_mode)) inputs.push_back({st.st_dev, st.st_ino});
}

Clash clash(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return Clash::kNone;
  for (const Identity& in : inputs)
    if (same(st, in)) return Clash::kInput;
  for (const Entry& e : entries) {
    const int s = e.state.load();
    if ((s == kHeld || s == kKept) && same(st, e.id)) return Clash::kOutput;
  }
  return Clash::kNone;
}

Created create(const char* path, Kind kind) {
  Created c;
  c.clash = clash(path);
  if (c.clash != Clash::kNone) return c;
  if (strlen(path) >= PATH_MAX) {
    c.error = ENAMETOOLONG;
    return c;
  }
  int slot = 0;
  for (;; slot++) {
    if (slot == kMaxFiles) {
      c.error = EMFILE;
      return c;
    }
    int free_state = kFree;
    if (entries[slot].state.compare_exchange_strong(free_state, kFilling)) break;
  }
  Entry& e = entries[slot];
  install_handlers();
  // A signal that comes while the file exists but is not held yet waits
  // until it is.
  sigset_t fatal, before;
  sigemptyset(&fatal);
  for (int sig : kEndingSignals) sigaddset(&fatal, sig);
  pthread_sigmask(SIG_BLOCK, &fatal, &before);
  struct Unblock {
    const sigset_t* mask;
    ~Unblock() { pthread_sigmask(SIG_SETMASK, mask, nullptr); }
  } unblock{&before};
  const int fd = kind == Kind::kTemporary
                     ? create_locked(path)
                     : open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A special file: nothing to hold.
    c.error = fd < 0 ? errno : 0;
    c.fd = fd;
    e.state = kFree;
    return c;
  }
  e.kind = kind;
  e.id = {st.st_dev, st.st_ino};
  memcpy(e.path, path, strlen(path) + 1);
  e.fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (e.fd < 0) {
    c.error = errno;
    e.fd = fd;
    discard_entry(e);
    e.state = kFree;
    return c;
  }
  e.state = kHeld;
  c.fd = fd;
  c.id = slot;
  return c;
}

bool names(int id) {
  if (id < 0 || id >= kMaxFiles) return false;
  const Entry& e = entries[id];
  const int s = e.state.load();
  struct stat now;
  return (s == kHeld || s == kKept) && lstat(e.path, &now) == 0 && S_ISREG(now.st_mode) &&
         same(now, e.id);
}

void discard(int id) {
  if (id < 0 || id >= kMaxFiles) return;
  Entry& e = entries[id];
  for (int from : {kHeld, kKept}) {
    if (e.state.compare_exchange_strong(from, kBusy)) {
      discard_entry(e);
      e.state = kFree;
      return;
    }
  }
}

void discard_all() {
  for (Entry& e : entries) {
    int held = kHeld;
    if (e.state.compare_exchange_strong(held, kBusy)) {
      discard_entry(e);
      e.state = kGone;
    }
  }
}

void on_signal(void (*first)()) { signal_first = first; }

}  // namespace outfile
