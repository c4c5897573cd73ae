#include "job.h"

#include <fcntl.h>
#include <mpi.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

std::mutex mpi_lock;

namespace {

Job job;
int captured_fd = -1;
MPI_Win batch_counter = MPI_WIN_NULL;  // ranks other than 0: their standard error

std::string read_captured() {
  std::string text;
  if (captured_fd < 0) return text;
  char buf[4096];
  off_t at = 0;
  for (;;) {
    const ssize_t got = pread(captured_fd, buf, sizeof buf, at);
    if (got <= 0) break;
    text.append(buf, (size_t)got);
    at += got;
  }
  return text;
}

// Sends this rank's error line to rank 0 and waits for it to end the job
// (it always does, once it has the line; the wait is bounded in case rank
// 0 cannot take it).
[[noreturn]] void report_failure() {
  fflush(stderr);
  const std::string line = failure_line(read_captured(), job.rank);
  {
    std::lock_guard<std::mutex> hold(mpi_lock);
    MPI_Send(line.data(), (int)line.size(), MPI_CHAR, 0, kTagFailure, MPI_COMM_WORLD);
  }
  for (int waited = 0; waited < 600; waited++) sleep(1);
  MPI_Abort(MPI_COMM_WORLD, 1);
  _exit(1);
}

void end_of_process(int status, void*) {
  if (status == 0) {
    fflush(stdout);
    if (batch_counter != MPI_WIN_NULL) {
      MPI_Win_unlock_all(batch_counter);
      MPI_Win_free(&batch_counter);
    }
    MPI_Finalize();
    return;
  }
  if (job.rank != 0) report_failure();
  fflush(stdout);
  fflush(stderr);
  MPI_Abort(MPI_COMM_WORLD, 1);
}

// Standard error of a rank other than 0 goes to a file in memory, read
// back when the rank fails.
void capture_stderr() {
  const int fd = memfd_create("permsig_mpi-stderr", MFD_CLOEXEC);
  if (fd < 0) return;
  fflush(stderr);
  if (dup2(fd, STDERR_FILENO) < 0) {
    close(fd);
    return;
  }
  captured_fd = fd;
}

}  // namespace

Job start_job(int* argc, char*** argv) {
  int provided = 0;
  if (MPI_Init_thread(argc, argv, MPI_THREAD_MULTIPLE, &provided) != MPI_SUCCESS) {
    fprintf(stderr, "Error in function main: MPI could not be started\n");
    exit(1);
  }
  MPI_Comm_rank(MPI_COMM_WORLD, &job.rank);
  MPI_Comm_size(MPI_COMM_WORLD, &job.size);
  if (job.rank == 0) {
    // mpirun hands rank 0's output on through a terminal of its own, so
    // the C library would write it line by line, one system call each:
    // written in large pieces instead, as to a file.
    static char out_buffer[1 << 16];
    setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  } else {
    if (!freopen("/dev/null", "w", stdout)) {
      // Nothing of a rank's output is used; writes to a closed stream fail quietly.
    }
    capture_stderr();
  }
  on_exit(end_of_process, nullptr);
  if (provided < MPI_THREAD_MULTIPLE) {
    fprintf(stderr, "Error in function main: the MPI library does not support threads "
                    "(MPI_THREAD_MULTIPLE)\n");
    exit(1);
  }
  // Made here, where every rank comes (a collective call later could wait
  // for a rank that has failed).
  int64_t* counter = nullptr;
  MPI_Win_allocate(job.rank == 0 ? (MPI_Aint)sizeof(int64_t) : 0, sizeof(int64_t), MPI_INFO_NULL,
                   MPI_COMM_WORLD, &counter, &batch_counter);
  if (job.rank == 0) *counter = 0;
  MPI_Barrier(MPI_COMM_WORLD);
  MPI_Win_lock_all(0, batch_counter);
  return job;
}

int64_t claim_batch() {
  const int64_t one = 1;
  int64_t taken = 0;
  std::lock_guard<std::mutex> hold(mpi_lock);
  MPI_Fetch_and_op(&one, &taken, MPI_INT64_T, 0, 0, MPI_SUM, batch_counter);
  MPI_Win_flush(0, batch_counter);
  return taken;
}

void job_barrier() {
  std::lock_guard<std::mutex> hold(mpi_lock);
  MPI_Barrier(MPI_COMM_WORLD);
}

std::string failure_line(const std::string& captured, int rank) {
  std::string chosen, last;
  size_t start = 0;
  while (start < captured.size()) {
    size_t end = captured.find('\n', start);
    if (end == std::string::npos) end = captured.size();
    const std::string line = captured.substr(start, end - start);
    if (line.rfind("Error in function ", 0) == 0) chosen = line;
    if (!line.empty()) last = line;
    start = end + 1;
  }
  if (chosen.empty()) chosen = last;
  if (chosen.empty()) chosen = "Error in function main: the process failed without a message";
  return chosen + " (rank " + std::to_string(rank) + ")";
}

void end_job_for(const std::string& line) {
  static std::atomic<bool> ending{false};
  if (!ending.exchange(true)) {
    fprintf(stderr, "%s\n", line.c_str());
    fflush(stderr);
    exit(1);
  }
  for (;;) pause();
}
