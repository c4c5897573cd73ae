// The files a run creates, for every program of the toolkit: their
// creation, the check that none of them replaces an input or another of
// them, and their removal when the run fails.
//
// An output file is created, or truncated if it exists, and stays only if
// the process exits with status 0. Any other end (a failed exit, an
// uncaught SIGINT, SIGTERM, SIGHUP or SIGPIPE) discards it, so that nobody
// can take a partial file for a complete one:
//   - the file is emptied, and unlinked while its path still names it as a
//     regular file (a file that took its place meanwhile stays);
//   - where the path is a symbolic link, the link stays and the file it
//     names is left empty;
//   - a device, pipe or socket (/dev/null, /dev/stdout on a terminal) is
//     not touched: there is nothing to remove.
// A temporary file is created exclusively (an existing name is refused,
// even a link) and locked (flock) from its creation on, so that a name
// held by a running process can be told from a file that nobody holds (the
// lock goes with the process, however it ends); it is discarded at every
// end of the process, success too.
//
// No file of the run may be one of its inputs or another of its files:
// paths are compared by the identity (device and inode) of the regular
// file they lead to, links followed, so another spelling or a link is
// caught; special files are never compared, so /dev/null may take two
// outputs at once.
//
// The unit reports what went wrong (a clash, or the errno of a failed
// creation) and prints nothing: each program writes its own message. The
// first creation installs the handlers: at exit (on_exit), on the three
// signals (unless the process was started with them ignored; the signal
// then ends the process as it would have) and for SIGXFSZ, which is caught
// and does nothing, so that a write past the file size limit fails with
// EFBIG instead of killing the process (a started program gets the default
// back at exec).
#pragma once

namespace outfile {

// Why a path may not be a file of the run.
enum class Clash {
  kNone,
  kInput,   // it names an input file
  kOutput,  // it names a file this run created
};

enum class Kind {
  kOutput,     // created or truncated, kept if the run succeeds
  kTemporary,  // created exclusively (mode 0600, read and write), never kept
};

struct Created {
  int fd = -1;  // open for writing (kTemporary: reading too), or -1;
                // the caller closes it when done (the unit keeps its own)
  int id = -1;  // the file's number for names() and discard(); -1 for a
                // special file
  Clash clash = Clash::kNone;  // fd -1: the path names this
  int error = 0;               // fd -1 and no clash: errno of the creation
};

// Remembers the file that `path` names now (if it names a regular file) as
// an input of the run, which no file of the run may replace.
void add_input(const char* path);

// What `path` would replace.
Clash clash(const char* path);

// Creates the file `path` of the given kind, unless clash(path) is not
// kNone. At most 16 regular files are held at once.
Created create(const char* path, Kind kind = Kind::kOutput);

// True while the path of file `id` still names the regular file created
// (without following a link at the path).
bool names(int id);

// Discards file `id` now, whatever its kind, and forgets it.
void discard(int id);

// Discards every file not kept, as a failed end of the process does.
// Async-signal-safe; a second call has nothing left to do.
void discard_all();

// Called by the signal handler before it discards the files (for example,
// to stop a child process that writes one of them). Async-signal-safe.
void on_signal(void (*first)());

}  // namespace outfile
