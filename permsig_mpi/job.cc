#include "job.h"

#include <dirent.h>
#include <fcntl.h>
#include <mpi.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "fail.h"
#include "output.h"
#include "owned_file.h"
#include "progress.h"

namespace permsig {

std::mutex mpi_lock;

namespace {

Job job;
int hinted_rank = -1;  // the launcher's rank, before MPI starts
int* saved_argc = nullptr;
char*** saved_argv = nullptr;
std::mutex connect_lock;
std::atomic<bool> connected{false};
thread_local bool connecting = false;  // this thread is in connect_job
int captured_fd = -1;     // this process's standard error, kept in memory
int real_stderr_fd = -1;  // the standard error this process was given (rank 0's is the job's)
MPI_Win batch_counter = MPI_WIN_NULL;

// Rank 0: what is known of each rank.
std::unique_ptr<std::atomic<bool>[]> rank_finished, rank_stopped;

// Ranks other than 0: the thread that waits for rank 0's stop.
std::thread listener;
std::atomic<bool> listener_quit{false};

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

// Standard error from now on goes nowhere: what threads that go on until
// the job ends might report (a miner stopped, a file gone) is not shown.
void silence_stderr() {
  fflush(stderr);
  const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fd >= 0) {
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
}

// Messages are best effort: a failed write is not reported.
void write_message(int fd, std::string_view text) { (void)velora::write_all(fd, text); }

[[noreturn]] void wait_for_the_end() {
  for (int waited = 0; waited < 600; waited++) sleep(1);
  MPI_Abort(MPI_COMM_WORLD, 1);
  _exit(1);
}

// Rank 0's end of the job, once, from whichever thread comes first: with
// a failed rank's line, or (line null) rank 0's own, taken from its
// standard error. Rank 0 writes its standard error in memory too, so that
// of two failures at once only the first reaches the user.
[[noreturn]] void end_job(const std::string* line) {
  static std::atomic<bool> ending{false};
  if (ending.exchange(true)) wait_for_the_end();
  fflush(stderr);
  const std::string shown = line ? *line : failure_line(read_captured(), 0);
  // The error line stands alone on a terminal.
  progress_erase_for_failure();
  // (Rank 0's usage line goes to standard output, with nothing here.)
  if (!shown.empty()) write_message(user_stderr_fd(), shown + "\n");
  silence_stderr();
  stop_children_and_remove_files();
  fflush(stdout);
  // Every other rank may hold files (it starts its miner before MPI).
  if (job.size > 1) {
    std::vector<int> waiting;
    {
      std::lock_guard<std::mutex> hold(mpi_lock);
      char stop = 0;
      for (int r = 1; r < job.size; r++) {
        if (rank_finished[r]) continue;
        MPI_Request request;
        MPI_Isend(&stop, 1, MPI_CHAR, r, kTagStop, MPI_COMM_WORLD, &request);
        MPI_Request_free(&request);
        waiting.push_back(r);
      }
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!waiting.empty() && std::chrono::steady_clock::now() < give_up) {
      for (size_t i = 0; i < waiting.size();) {
        const int r = waiting[i];
        int got = 0;
        if (!rank_stopped[r] && !rank_finished[r]) {
          std::lock_guard<std::mutex> hold(mpi_lock);
          MPI_Status status;
          MPI_Iprobe(r, kTagStopped, MPI_COMM_WORLD, &got, &status);
          if (got) {
            char ack;
            MPI_Recv(&ack, 1, MPI_CHAR, r, kTagStopped, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
          }
        }
        if (got || rank_stopped[r] || rank_finished[r])
          waiting.erase(waiting.begin() + (long)i);
        else
          i++;
      }
      usleep(1000);
    }
  }
  MPI_Abort(MPI_COMM_WORLD, 1);
  _exit(1);
}

// Ranks other than 0: cleans up and tells rank 0, which then ends the job.
[[noreturn]] void stop_on_request() {
  silence_stderr();
  stop_children_and_remove_files();
  {
    std::lock_guard<std::mutex> hold(mpi_lock);
    char ack = 0;
    MPI_Send(&ack, 1, MPI_CHAR, 0, kTagStopped, MPI_COMM_WORLD);
  }
  wait_for_the_end();
}

void listen_for_stop() {
  while (!listener_quit) {
    int got = 0;
    {
      std::lock_guard<std::mutex> hold(mpi_lock);
      MPI_Status status;
      MPI_Iprobe(0, kTagStop, MPI_COMM_WORLD, &got, &status);
      if (got) {
        char stop;
        MPI_Recv(&stop, 1, MPI_CHAR, 0, kTagStop, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      }
    }
    if (got) stop_on_request();
    usleep(1000);
  }
}

// A rank other than 0 that fails: sends its error line to rank 0 and waits
// for the end of the job (its listener answers rank 0's stop).
[[noreturn]] void report_failure() {
  // The other threads go on until the job ends: no miner of theirs may
  // start (and write a new temporary file) after the files are gone.
  stop_children_and_remove_files();
  fflush(stderr);
  const std::string line = failure_line(read_captured(), job.rank);
  {
    std::lock_guard<std::mutex> hold(mpi_lock);
    MPI_Send(line.data(), (int)line.size(), MPI_CHAR, 0, kTagFailure, MPI_COMM_WORLD);
  }
  wait_for_the_end();
}

// MPI could not start, or not as the launcher said: no job to end. The
// process that `speaks` prints `message`.
[[noreturn]] void fail_start(const char* message, bool speaks) {
  if (speaks) write_message(user_stderr_fd(), message);
  stop_children_and_remove_files();
  _exit(1);
}

void end_of_process(int status, void*) {
  // A process that ends before it has joined the job joins it now, so that
  // its end is the job's like any other (unless MPI itself ends it as it
  // starts).
  if (connecting) {
    stop_children_and_remove_files();
    _exit(1);
  }
  connect_job();
  if (status == 0) {
    fflush(stdout);
    // Rank 0's standard error of a run that succeeded goes out as it was.
    if (job.rank == 0 && real_stderr_fd >= 0) {
      fflush(stderr);
      write_message(real_stderr_fd, read_captured());
    }
    // Collective: every rank comes here once the job has succeeded; the
    // listener goes on meanwhile, in case it has not.
    MPI_Win_unlock_all(batch_counter);
    MPI_Win_free(&batch_counter);
    listener_quit = true;
    if (listener.joinable()) listener.join();
    MPI_Finalize();
    return;
  }
  if (job.rank != 0) report_failure();
  end_job(nullptr);
}

// Standard error goes to a file in memory, read back when the process
// fails (and, on rank 0, written out at a normal end).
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

// Sends small writes at once on every TCP socket of this process. The
// launcher's channel (Open MPI's PMIx client here) is one without
// TCP_NODELAY, so the few small messages of the fence in MPI_Finalize wait
// for the peer's delayed acknowledgement: 40 ms of every job's end, here.
void send_small_writes_at_once() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  const int own = dirfd(dir);
  while (const dirent* e = readdir(dir)) {
    char* end = nullptr;
    const long fd = strtol(e->d_name, &end, 10);
    if (*end != '\0' || fd == own) continue;
    struct stat st;
    if (fstat((int)fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    int protocol = 0;
    socklen_t size = sizeof protocol;
    if (getsockopt((int)fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &size) != 0 || protocol != IPPROTO_TCP)
      continue;
    const int on = 1;
    setsockopt((int)fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  closedir(dir);
}

// The rank the launcher gives in the environment (Open MPI, PMIx, PMI),
// or -1.
int launcher_rank() {
  for (const char* name : {"OMPI_COMM_WORLD_RANK", "PMIX_RANK", "PMI_RANK"}) {
    const char* v = getenv(name);
    if (!v || !*v) continue;
    char* end = nullptr;
    const long r = strtol(v, &end, 10);
    if (*end == '\0' && r >= 0 && r < (1L << 30)) return (int)r;
  }
  return -1;
}

// Output as the job wants it, for `job.rank`: see job.h.
void arrange_output() {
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
  }
  real_stderr_fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  capture_stderr();
}

}  // namespace

int begin_job(int* argc, char*** argv) {
  saved_argc = argc;
  saved_argv = argv;
  // A failed run (fail.h), its line written and its files removed, ends
  // the job as an exit with status 1 would.
  set_failure_end([] { end_of_process(1, nullptr); });
  hinted_rank = launcher_rank();
  if (hinted_rank < 0) {
    // No rank before MPI: MPI starts now.
    connect_job();
    return job.rank;
  }
  job.rank = hinted_rank;
  arrange_output();
  on_exit(end_of_process, nullptr);
  return job.rank;
}

Job connect_job() {
  std::lock_guard<std::mutex> hold(connect_lock);
  if (connected) return job;
  connecting = true;
  int provided = 0;
  if (MPI_Init_thread(saved_argc, saved_argv, MPI_THREAD_MULTIPLE, &provided) != MPI_SUCCESS)
    fail_start("Error in function main: MPI could not be started\n", job.rank == 0);
  send_small_writes_at_once();
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &job.size);
  if (hinted_rank < 0) {
    job.rank = rank;
    arrange_output();
  } else if (rank != hinted_rank) {
    // The files made so far carry the wrong rank: no job can go on. MPI's
    // rank 0 tells.
    fail_start("Error in function main: the launcher's rank is not the MPI rank\n", rank == 0);
  }
  if (provided < MPI_THREAD_MULTIPLE) {
    if (job.rank == 0)
      write_message(real_stderr_fd,
                    "Error in function main: the MPI library does not support threads "
                    "(MPI_THREAD_MULTIPLE)\n");
    stop_children_and_remove_files();
    MPI_Abort(MPI_COMM_WORLD, 1);
  }
  if (job.rank == 0) {
    rank_finished.reset(new std::atomic<bool>[(size_t)job.size]());
    rank_stopped.reset(new std::atomic<bool>[(size_t)job.size]());
  }
  // Made here, where every rank comes (a collective call later could wait
  // for a rank that has failed).
  int64_t* counter = nullptr;
  MPI_Win_allocate(job.rank == 0 ? (MPI_Aint)sizeof(int64_t) : 0, sizeof(int64_t), MPI_INFO_NULL,
                   MPI_COMM_WORLD, &counter, &batch_counter);
  if (job.rank == 0) *counter = job.size;
  MPI_Barrier(MPI_COMM_WORLD);
  MPI_Win_lock_all(0, batch_counter);
  if (hinted_rank < 0) on_exit(end_of_process, nullptr);
  if (job.rank != 0) listener = std::thread(listen_for_stop);
  connected = true;
  connecting = false;
  return job;
}

int user_stderr_fd() { return real_stderr_fd >= 0 ? real_stderr_fd : STDERR_FILENO; }

int64_t claim_batch() {
  const int64_t one = 1;
  int64_t taken = 0;
  std::lock_guard<std::mutex> hold(mpi_lock);
  MPI_Fetch_and_op(&one, &taken, MPI_INT64_T, 0, 0, MPI_SUM, batch_counter);
  MPI_Win_flush(0, batch_counter);
  return taken;
}

std::string failure_line(const std::string& captured, int rank) {
  static const std::string kMinerError = "Error: ";
  std::string chosen, last, miner_error;
  size_t start = 0;
  while (start < captured.size()) {
    size_t end = captured.find('\n', start);
    if (end == std::string::npos) end = captured.size();
    const std::string line = captured.substr(start, end - start);
    if (chosen.empty() && line.rfind("Error in function ", 0) == 0) {
      chosen = line;
      // The miner's own reason, when it wrote one before it failed.
      if (!miner_error.empty()) chosen += ": " + miner_error.substr(kMinerError.size());
    }
    if (chosen.empty() && line.rfind(kMinerError, 0) == 0) miner_error = line;
    if (!line.empty()) last = line;
    start = end + 1;
  }
  if (chosen.empty()) chosen = last;
  if (rank == 0) return chosen;
  if (chosen.empty()) chosen = "Error in function main: the process failed without a message";
  return chosen + " (rank " + std::to_string(rank) + ")";
}

void note_rank_finished(int rank) { rank_finished[rank] = true; }
void note_rank_stopped(int rank) { rank_stopped[rank] = true; }

void end_job_for(const std::string& line) { end_job(&line); }

}  // namespace permsig
