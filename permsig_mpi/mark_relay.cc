/*
 * One thread per rank fills marks_ in batch order: rank 0's draws each mark and posts it to the
 * other ranks, theirs polls for the pieces and stores them at the same places. Both announce
 * progress through publish, which wakes the threads waiting in get. lock_ guards have_ and cpu_;
 * mpi_lock is held around the MPI calls but not across a sleep, so that other threads' calls can
 * go on meanwhile.
 */
#include "mark_relay.h"

#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "batch_search.h"
#include "fail.h"
#include "timing.h"

namespace permsig {

static_assert(std::is_trivially_copyable_v<Shuffler::Mark>, "marks travel as bytes");

bool MarkRelay::works(unsigned int seed) { return RandStream::matches_library(seed); }

MarkRelay::MarkRelay(const Job& job, int n_batches)
    : job_(job), n_batches_(n_batches), marks_((size_t)n_batches) {
  if (job_.rank == 0) {
    shuffler_ = permutation_shuffler();
    thread_ = std::thread(&MarkRelay::draw_and_send, this);
  } else {
    thread_ = std::thread(&MarkRelay::receive, this);
  }
}

void MarkRelay::finish() {
  if (thread_.joinable()) thread_.join();
}

MarkRelay::~MarkRelay() { finish(); }

void MarkRelay::get(int64_t batch, Shuffler::Mark* mark) {
  std::unique_lock<std::mutex> hold(lock_);
  // have_ is a count, so batch 0 is ready once it is 1. `batch` must be below n_batches_: have_
  // stops there, and the wait would not end.
  ready_.wait(hold, [&] { return have_ > batch; });
  *mark = marks_[(size_t)batch];
}

// Stays 0 until the thread's work is done, as cpu_ is set once at its end; call finish first for
// the real figure.
double MarkRelay::cpu_seconds() const {
  std::lock_guard<std::mutex> hold(lock_);
  return cpu_;
}

void MarkRelay::publish(int64_t have) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    have_ = have;
  }
  ready_.notify_all();
}

void MarkRelay::draw_and_send() {
  const double t0 = measureThreadTime();
  std::vector<MPI_Request> requests;
  int64_t sent = 0;
  for (int64_t b = 0; b < n_batches_; b++) {
    marks_[(size_t)b] = shuffler_->mark();
    if (b + 1 < n_batches_) shuffler_->skip(kBatch);
    publish(b + 1);
    // A piece a quarter of what has gone before, 1 to 64 marks.
    const int64_t piece = std::clamp<int64_t>(sent / 4, 1, 64);
    // With 8 marks sent the piece is 2, so batch 8 is held back and goes out with batch 9. The
    // last batch sends whatever is left.
    if (b + 1 - sent < piece && b + 1 < n_batches_) continue;
    const int bytes = (int)((b + 1 - sent) * (int64_t)sizeof(Shuffler::Mark));
    std::lock_guard<std::mutex> hold(mpi_lock);
    for (int r = 1; r < job_.size; r++) {
      requests.emplace_back();
      MPI_Isend(&marks_[(size_t)sent], bytes, MPI_BYTE, r, kTagMarks, MPI_COMM_WORLD, &requests.back());
    }
    sent = b + 1;
    // Lets sends that are done go (they are checked again at the end).
    int done = 0;
    // The test completes all the requests or none, so the list is cleared only as a whole; until
    // then the sends still read from marks_.
    MPI_Testall((int)requests.size(), requests.data(), &done, MPI_STATUSES_IGNORE);
    if (done) requests.clear();
  }
  for (;;) {
    int done = 1;
    if (!requests.empty()) {
      std::lock_guard<std::mutex> hold(mpi_lock);
      MPI_Testall((int)requests.size(), requests.data(), &done, MPI_STATUSES_IGNORE);
    }
    if (done) break;
    usleep(200);
  }
  std::lock_guard<std::mutex> hold(lock_);
  cpu_ = measureThreadTime() - t0;
}

void MarkRelay::receive() {
  const double t0 = measureThreadTime();
  int64_t have = 0;
  while (have < n_batches_) {
    int waiting = 0, bytes = 0;
    bool fits = true;
    {
      std::lock_guard<std::mutex> hold(mpi_lock);
      MPI_Status status;
      MPI_Iprobe(0, kTagMarks, MPI_COMM_WORLD, &waiting, &status);
      if (waiting) {
        MPI_Get_count(&status, MPI_BYTE, &bytes);
        const int64_t room = (n_batches_ - have) * (int64_t)sizeof(Shuffler::Mark);
        // Pieces from one sender with one tag arrive in order, so each belongs at marks_[have]; it
        // must hold whole marks and not run past the end of the vector.
        fits = bytes > 0 && bytes <= room && bytes % (int)sizeof(Shuffler::Mark) == 0;
        if (fits)
          MPI_Recv(&marks_[(size_t)have], bytes, MPI_BYTE, 0, kTagMarks, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
      }
    }
    if (!fits) {
      fail_run("Error in function search_permutations: a piece of marks of %d bytes\n", bytes);
    }
    if (!waiting) {
      usleep(200);
      continue;
    }
    have += bytes / (int64_t)sizeof(Shuffler::Mark);
    publish(have);
  }
  std::lock_guard<std::mutex> hold(lock_);
  cpu_ = measureThreadTime() - t0;
}

}  // namespace permsig
