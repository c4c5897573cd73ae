// The temporary file into which the miner writes, reserved for the whole
// run: permsig creates it exclusively at the start (an existing file of that
// name is refused, never replaced), keeps it open, lets every miner run
// write into it, empties it after each read, and removes it when the
// process ends, normally, on an error or on SIGINT, SIGTERM or SIGHUP (a
// temporary file of output_file.h, which no output file may name). A
// second run given the same name is refused while the first one holds it.
// The holder keeps the file locked (flock) from its creation on, so that
// a name held by a running permsig can be told from a file that no run
// holds (the lock goes with the process, however it ends).
//
// Before each miner run the file holds a marker that no miner output ends
// with, so that a miner that exits without writing its output is caught
// instead of being read as one that found nothing.
#pragma once

#include <cstdint>

namespace permsig {

// Creates `path` exclusively (mode 0600) and installs the removal at exit
// and on the three signals. An existing file, or one that cannot be
// created, ends the process with status 1 and "Error in function main: ...".
void reserve_temp_file(const char* path);

// The same, except that a name in use is an answer: taken by a file that
// no running permsig holds (a file of the user's, or one a killed run left
// behind), or held by a run that is going on (a run keeps its file locked
// while it holds it); and so is a creation that failed otherwise, so that
// a caller holding a lock can let it go first. refuse_temp_file is the
// error of a name in use, temp_file_error that of a failed creation.
enum class TempReservation { kReserved, kTaken, kHeld, kFailed };
TempReservation try_reserve_temp_file(const char* path);
[[noreturn]] void refuse_temp_file(const char* path);
[[noreturn]] void temp_file_error(const char* path);

// Empties the file and writes the marker; call before each miner run.
// Returns the most bytes the miner may write: 15/16 of the free space of
// the file's file system, or -1 when that cannot be read.
int64_t prepare_temp_file();

// After a miner run that succeeded: the path must still name the reserved
// file, a regular file, and the miner must have written it. Otherwise ends
// the process with status 1 and "Error in function <fn>: ..." naming the
// miner `miner` and the file.
void check_temp_file(const char* fn, const char* miner);

// Empties the file once its content has been read, so that it holds no
// disk space between the miner runs.
void empty_temp_file();

// Removes the file now and forgets it (the exit handler then has nothing
// to do); a later reserve_temp_file may reserve another.
void release_temp_file();

}  // namespace permsig
