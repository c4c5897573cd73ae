// A team of threads for the parallel parts of a run: run(n, f) calls
// f(job, worker) for every job 0 .. n - 1, on the calling thread (worker 0)
// and on the team's other threads, jobs taken in increasing order, and
// returns when all are done. A job that throws stops the jobs not yet
// taken; run() then rethrows the exception of the lowest such job, after
// every thread is back waiting. The threads are joined when the team goes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace setmine {

class Team {
 public:
  explicit Team(unsigned size);
  ~Team();
  Team(const Team&) = delete;
  Team& operator=(const Team&) = delete;

  unsigned size() const { return static_cast<unsigned>(threads_.size()) + 1; }

  void run(size_t n, const std::function<void(size_t job, unsigned worker)>& f);

 private:
  void work(unsigned worker);
  void serve(unsigned worker);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable start_, done_;
  uint64_t generation_ = 0;  // of the loop being run
  unsigned busy_ = 0;        // helpers still in the loop
  bool quit_ = false;
  const std::function<void(size_t, unsigned)>* f_ = nullptr;
  size_t n_ = 0;
  std::atomic<size_t> next_{0};
  std::atomic<bool> failed_{false};
  size_t failed_job_ = SIZE_MAX;  // under mutex_
  std::exception_ptr error_;
};

}  // namespace setmine
