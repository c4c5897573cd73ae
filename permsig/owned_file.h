// A file that this run created, known by its identity (device and inode)
// and not only by its path: exit handlers remove it only while its path
// still names that same regular file, never a file that replaced it.
#pragma once

#include <sys/types.h>

#include <mutex>

struct OwnedFile {
  const char* path = nullptr;
  dev_t dev = 0;
  ino_t ino = 0;
  bool known = false;  // the identity could be read

  // Takes the identity of the open file `fd`, created at `path`. Returns
  // false (and knows nothing) when fd is not a regular file.
  bool remember(const char* path, int fd);
  // True while `path` names the remembered file (without following a link
  // at `path`). Safe in a signal handler.
  bool path_names_it() const;
  // Unlinks `path` if it names the remembered file; true if it did.
  // Safe in a signal handler.
  bool remove() const;
};

// Removes `file` when SIGINT, SIGTERM or SIGHUP ends the process, unless
// *kept (if given) has become true by then; the signal then ends the
// process as it would have. At most 8 files.
void remove_on_signal(const OwnedFile* file, const volatile bool* kept = nullptr);

// The child process running now (0: none), ended with SIGTERM when one of
// those signals ends this process, so that no child outlives a run that
// was stopped. Set by whoever starts and waits for the child, while
// holding child_start_lock from before the check of children_stopped to
// after the child's start.
extern volatile pid_t running_child;
extern std::mutex child_start_lock;
extern bool children_stopped;

// For a process about to end from one thread while others go on until it
// does (without exit handlers, or with them running beside the others):
// stops the running child, keeps any other from starting (it holds
// child_start_lock from then on) and removes the files registered above,
// as a signal would. Does it once; later calls return once it is done.
void stop_children_and_remove_files();
