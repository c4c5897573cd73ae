// A file that this run created, known by its identity (device and inode)
// and not only by its path: exit handlers remove it only while its path
// still names that same regular file, never a file that replaced it.
#pragma once

#include <sys/types.h>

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
// was stopped. Set by whoever starts and waits for the child.
extern volatile pid_t running_child;
