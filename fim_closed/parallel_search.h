// A depth-first search split across threads on demand, with the output of
// the one-thread search.
//
// One thread starts with the whole search. A thread that runs out of work
// waits in take(); the busy ones see it through wanted(), checked at every
// node, and the first to claim() it gives away the last half of the
// untried candidates of its shallowest level that has any, as a task with
// a segment right after the donor's own (segment_queue.h). While the
// segments hold much output, the thread of the segment being written out
// claims first, so that new tasks start close to what is written next and
// threads ahead wait less for room; the others claim only once it had
// nothing to give. The calling thread writes the segments out in order
// meanwhile. The search is over when every thread waits and no task is
// left.
//
// A failure in any thread (a failed write, the output limit, an exception
// of a worker such as std::bad_alloc) stops every thread; run() joins them
// all and rethrows the first failure.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "output_writer.h"
#include "segment_queue.h"

namespace fim {

// How a search runs: on how many threads, and the sizes of the parallel
// output (tests make them small, so that chunks and segments end often).
struct Parallel {
  int threads = 1;
  size_t chunk_bytes = OutputWriter::kDefaultCapacity;  // each thread's buffer
  size_t buffered_per_thread = size_t{4} << 20;  // before threads ahead wait
};

// Task: a movable part of the search with a member
// `SegmentQueue::Segment* segment`, where its lines go.
template <class Task>
class Team {
 public:
  // One thread's side: its writer (lines go to its current segment) and
  // the calls the search makes.
  class Seat final : public ByteSink {
   public:
    Seat(Team& team, const OutputWriter& like)
        : team_(team), out_(*this, like, team.par_.chunk_bytes) {}

    OutputWriter& out() { return out_; }

    // Whether another thread waits for work or the run stops: the search
    // then calls respond(). Cheap enough for every node.
    bool wanted() const {
      return team_.hungry_.load(std::memory_order_relaxed) > 0 ||
             team_.stopping_.load(std::memory_order_relaxed);
    }
    // Throws SegmentQueue::Stopped when the run stops.
    void check_stop() const {
      if (team_.stopping_.load(std::memory_order_relaxed)) throw SegmentQueue::Stopped{};
    }
    // True when this thread has claimed a waiting thread: it must give() a
    // task.
    bool claim() {
      const SegmentQueue::Segment* head = team_.queue_.head();
      if (segment_ != head && !team_.queue_.roomy() &&
          team_.dry_head_.load(std::memory_order_relaxed) != head)
        return false;
      int h = team_.hungry_.load(std::memory_order_relaxed);
      while (h > 0)
        if (team_.hungry_.compare_exchange_weak(h, h - 1, std::memory_order_relaxed))
          return true;
      return false;
    }
    // Hands `t`, the candidates after all this thread still tries, to the
    // claimed thread.
    void give(Task&& t) {
      t.segment = team_.queue_.insert_after(segment_);
      team_.give(std::move(t));
    }

    // Tells that this thread found nothing to give.
    void dry() {
      if (segment_ == team_.queue_.head())
        team_.dry_head_.store(segment_, std::memory_order_relaxed);
    }

    void take(const char* data, size_t n) override {
      team_.queue_.append(segment_, data, n);
    }

   private:
    friend class Team;
    Team& team_;
    OutputWriter out_;
    SegmentQueue::Segment* segment_ = nullptr;
  };

  explicit Team(const Parallel& par)
      : par_(par), queue_(par.buffered_per_thread * static_cast<size_t>(par.threads)) {}

  // Runs `start` and every task split off it. make_worker(Seat&) gives a
  // thread's searcher, with a run(Task&&) that searches one task.
  // `file` gets the lines; the caller finishes it.
  template <class MakeWorker>
  void run(Task start, OutputWriter& file, MakeWorker make_worker) {
    start.segment = queue_.first();
    std::vector<std::thread> threads;
    try {
      threads.emplace_back([&] { work(&start, file, make_worker); });
      for (int i = 1; i < par_.threads; ++i)
        threads.emplace_back([&] { work(nullptr, file, make_worker); });
      queue_.write_out(file);
    } catch (const SegmentQueue::Stopped&) {
    } catch (...) {
      fail(std::current_exception());
    }
    for (auto& t : threads) t.join();
    if (error_) std::rethrow_exception(error_);
  }

 private:
  template <class MakeWorker>
  void work(Task* start, const OutputWriter& file, MakeWorker& make_worker) {
    try {
      Seat seat(*this, file);
      auto worker = make_worker(seat);
      Task t;
      if (start)
        t = std::move(*start);
      else if (!take(&t))
        return;
      do {
        seat.segment_ = t.segment;
        worker->run(std::move(t));
        seat.out_.finish();
        queue_.finish(seat.segment_);
      } while (take(&t));
    } catch (const SegmentQueue::Stopped&) {
    } catch (...) {
      fail(std::current_exception());
    }
  }

  void give(Task&& t) {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(t));
    cv_.notify_one();
  }

  // Waits for a task; false once the search is over or stops.
  bool take(Task* t) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++idle_;
    hungry_.fetch_add(1, std::memory_order_relaxed);
    if (idle_ == par_.threads && tasks_.empty()) {
      done_ = true;
      cv_.notify_all();
      return false;
    }
    cv_.wait(lock, [&] { return !tasks_.empty() || done_ || stopped_; });
    if (stopped_ || tasks_.empty()) return false;
    *t = std::move(tasks_.front());
    tasks_.pop_front();
    --idle_;
    return true;
  }

  void fail(std::exception_ptr e) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!error_) error_ = e;
      stopped_ = true;
      stopping_.store(true, std::memory_order_relaxed);
      cv_.notify_all();
    }
    queue_.stop();
  }

  const Parallel par_;
  SegmentQueue queue_;
  std::atomic<int> hungry_{0};       // waiting threads not yet claimed
  std::atomic<bool> stopping_{false};
  // The head segment when its thread last found nothing to give.
  std::atomic<const SegmentQueue::Segment*> dry_head_{nullptr};
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Task> tasks_;
  int idle_ = 0;
  bool done_ = false, stopped_ = false;
  std::exception_ptr error_;
};

}  // namespace fim
