// The MPI job that permsig_mpi runs in: its start, the place of this
// process in it, and how it ends.
//
// Rank 0 speaks for the job: only its standard output and standard error
// are the user's. The other ranks write their standard output to
// /dev/null; every rank keeps its standard error (its miners' too) in
// memory, rank 0 writing it out at the end of a run that succeeds.
// When one of them fails, its error line goes to rank 0, which prints it,
// with the rank, as the job's one error line; when rank 0 fails, it has
// printed its own. Rank 0 then ends the job: it stops its miner and
// removes its files, tells every rank still at work to do the same, waits
// for them to say they have (20 seconds at most), and ends the job with
// MPI_Abort, status 1. (MPI_Abort alone would not do: it kills the ranks
// before their signal handlers can remove their files.) So no rank waits
// for one that has failed, and no rank's temporary file is left.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace permsig {

// Message tags of the job.
constexpr int kTagBatch = 1;    // a finished batch, to rank 0
constexpr int kTagFinal = 2;    // a rank's totals at the end of its search
constexpr int kTagFailure = 3;  // a rank's error line, to rank 0
constexpr int kTagPvalues = 4;  // a piece of a rank's p-values, to rank 0
constexpr int kTagStop = 5;     // rank 0 to a rank: clean up, the job ends
constexpr int kTagStopped = 6;  // a rank to rank 0: cleaned up
constexpr int kTagMarks = 7;    // rank 0 to a rank: where batches' shuffles start

struct Job {
  int rank = 0;
  int size = 1;
};

// Starts this process's part of the job: quiets the output of the ranks
// other than 0 and installs the end of the job at exit (a process that
// exits with status 0 leaves MPI normally; one that exits with another
// status ends the job as above, and so does a failed run's fail_run, of
// fail.h; install this before any other exit handler: it runs last).
// Returns the rank. The rank comes from the
// launcher's environment (OMPI_COMM_WORLD_RANK, PMIX_RANK or PMI_RANK), so
// that the work before connect_job (the first miner's run) goes on while
// MPI starts; without it, MPI starts here.
int begin_job(int* argc, char*** argv);

// Starts MPI (with threads: MPI_THREAD_MULTIPLE) once, on the thread that
// called begin_job, checks that its rank is the launcher's, makes the
// batch counter and starts the listener for rank 0's stop on the other
// ranks. Every rank comes here, as it goes on or as it ends.
Job connect_job();

// The standard error this process was given (rank 0's is the job's), which
// its own standard error is not while it runs: that is kept in memory.
int user_stderr_fd();

// Serialises this process's MPI calls that may run beside others.
extern std::mutex mpi_lock;

// Takes the next batch of the search for this rank: one counter, on rank
// 0, shared by all ranks (MPI one-sided fetch-and-add), so that a rank
// that is ahead takes more batches. The numbers rise from R, the number
// of ranks: batch r is rank r's first, taken without asking.
int64_t claim_batch();

// The error line of a failed rank as rank 0 prints it: the first line of
// `captured` (what the rank wrote to standard error) that begins with
// "Error in function " (later ones come from threads that ran on while
// the rank ended), with ": " and the reason of the last miner line before
// it ("Error: REASON", fim_closed's form) appended, or else its last line
// that is not empty; then " (rank R)" for a rank other than 0. When there
// is none, a fixed line, or for rank 0 nothing (its usage line is on
// standard output).
std::string failure_line(const std::string& captured, int rank);

// Rank 0's collector tells the job what it hears: a rank that has sent
// everything (and removes its files itself as it exits), a rank that has
// cleaned up on rank 0's stop.
void note_rank_finished(int rank);
void note_rank_stopped(int rank);

// Rank 0: prints `line` (a failed rank's; the first one only, when
// several come) and ends the job as above.
[[noreturn]] void end_job_for(const std::string& line);

}  // namespace permsig
