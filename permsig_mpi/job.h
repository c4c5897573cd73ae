// The MPI job that permsig_mpi runs in: its start, the place of this
// process in it, and how it ends.
//
// Rank 0 speaks for the job: only its standard output and standard error
// are the user's. The other ranks write their standard output to
// /dev/null and keep their standard error (their miners' too) in memory;
// when one of them fails, the error line it wrote goes to rank 0, which
// prints it, with the rank, as the job's one error line and ends the job.
// A failure on rank 0 prints its own line and ends the job. Ending the
// job (MPI_Abort) stops every rank with SIGTERM, whose handler removes the
// rank's files and stops its miner, so no rank waits for one that has
// failed.
#pragma once

#include <mutex>
#include <string>

// Message tags of the job.
constexpr int kTagBatch = 1;    // a finished batch, to rank 0
constexpr int kTagFinal = 2;    // a rank's totals at the end of its search
constexpr int kTagFailure = 3;  // a rank's error line

struct Job {
  int rank = 0;
  int size = 1;
};

// Starts MPI (with threads: MPI_THREAD_MULTIPLE), quiets the output of the
// ranks other than 0 and installs the end of the job at exit: a process
// that exits with status 0 leaves MPI normally; one that exits with
// another status ends the job as above (rank 0 after its own exit
// handlers have removed its files: install this before any of them).
Job start_job(int* argc, char*** argv);

// Takes the next batch of the search for this rank: one counter, on rank
// 0, shared by all ranks (MPI one-sided fetch-and-add), so that a rank
// that is ahead takes more batches. Numbers rise from 0.
int64_t claim_batch();

// Waits until every rank has come here.
void job_barrier();

// Serialises this process's MPI calls (the sends of its threads and of
// the exit handler).
extern std::mutex mpi_lock;

// The error line of a failed rank as rank 0 prints it: the last line of
// `captured` (what the rank wrote to standard error) that begins with
// "Error in function ", or else its last line that is not empty, with
// " (rank R)" appended; a fixed line when there is none.
std::string failure_line(const std::string& captured, int rank);

// Prints a failed rank's line (the first one only, when several fail at
// once) and exits with status 1, which ends the job. Rank 0 only.
[[noreturn]] void end_job_for(const std::string& line);
