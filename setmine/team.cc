/*
 * Runs numbered jobs on the caller and on helper threads that wait between loops. run() publishes
 * a loop under the mutex and raises generation_ to wake the helpers; the threads then draw job
 * numbers from next_, and the last helper to finish wakes run(). The loop's state is shared, so
 * only one loop may run at a time.
 */
#include "team.h"


namespace setmine {

Team::Team(unsigned size) {
  for (unsigned w = 1; w < size; ++w) threads_.emplace_back([this, w] { serve(w); });
}

Team::~Team() {
  {
    // Without the mutex, a helper could miss the notification between testing quit_ and starting
    // to wait.
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  start_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void Team::run(size_t n, const std::function<void(size_t, unsigned)>& f) {
  if (n == 0) return;
  bool helpers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    f_ = &f;
    n_ = n;
    next_.store(0, std::memory_order_relaxed);
    failed_.store(false, std::memory_order_relaxed);
    failed_job_ = SIZE_MAX;
    error_ = nullptr;
    // Helpers join only when there is more than one job.
    busy_ = n > 1 ? static_cast<unsigned>(threads_.size()) : 0;
    helpers = busy_ > 0;
    if (helpers) ++generation_;
  }
  if (helpers) start_.notify_all();
  work(0);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return busy_ == 0; });
  f_ = nullptr;
  if (error_) {
    std::exception_ptr e = error_;
    error_ = nullptr;
    std::rethrow_exception(e);
  }
}

void Team::work(unsigned worker) {
  for (;;) {
    if (failed_.load(std::memory_order_relaxed)) return;
    const size_t job = next_.fetch_add(1, std::memory_order_relaxed);
    if (job >= n_) return;
    try {
      (*f_)(job, worker);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      // If jobs 5 and 3 both throw, the exception of 3 is kept, whichever is caught first.
      if (job < failed_job_) {
        failed_job_ = job;
        error_ = std::current_exception();
      }
      failed_.store(true, std::memory_order_relaxed);
    }
  }
}

void Team::serve(unsigned worker) {
  // Equals the initial generation_, so a thread that first gets here after run() raised it still
  // joins that loop.
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
    }
    work(worker);
    std::lock_guard<std::mutex> lock(mutex_);
    if (--busy_ == 0) done_.notify_one();
  }
}

}  // namespace setmine
