#include "segment_queue.h"

#include <utility>

namespace fim {

struct SegmentQueue::Segment {
  std::deque<Chunk> chunks;
  size_t bytes = 0;  // memory of its chunks
  bool finished = false;
  bool waiting = false;  // its thread waits in append()
  std::condition_variable cv;
  std::list<Segment*>::iterator pos;  // in order_
};

namespace {
// Chunks of at least this size take a spare one (of any size that fits);
// smaller ones, the ends of parts, get memory of their own size.
constexpr size_t kReuse = size_t{64} << 10;
}  // namespace

SegmentQueue::SegmentQueue(size_t cap) : cap_(cap) {
  order_.push_back(new Segment);
  order_.front()->pos = order_.begin();
  head_.store(order_.front(), std::memory_order_relaxed);
}

SegmentQueue::~SegmentQueue() {
  for (Segment* s : order_) delete s;
}

SegmentQueue::Segment* SegmentQueue::first() {
  std::lock_guard<std::mutex> lock(mutex_);
  return order_.front();
}

SegmentQueue::Segment* SegmentQueue::insert_after(Segment* s) {
  auto fresh = std::make_unique<Segment>();
  std::lock_guard<std::mutex> lock(mutex_);
  Segment* t = fresh.release();
  t->pos = order_.insert(std::next(s->pos), t);
  return t;
}

void SegmentQueue::append(Segment* s, const char* data, size_t n) {
  if (n == 0) return;
  Chunk c;
  if (n >= kReuse) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!spare_.empty()) {
      c = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  c.assign(data, data + n);
  // What the chunk holds of memory counts, not its bytes.
  const size_t held = c.capacity();
  std::unique_lock<std::mutex> lock(mutex_);
  if (stopped_) throw Stopped{};
  s->chunks.push_back(std::move(c));
  s->bytes += held;
  total_.store(total_.load(std::memory_order_relaxed) + held, std::memory_order_relaxed);
  if (s == order_.front()) data_cv_.notify_one();
  for (;;) {
    if (stopped_) throw Stopped{};
    if (within_cap(s)) return;
    s->waiting = true;
    s->cv.wait(lock);
    s->waiting = false;
  }
}

// A segment filled in front of others that are full already adds to the
// total: past twice the cap only the head goes on.
bool SegmentQueue::within_cap(const Segment* s) const {
  if (s != order_.front() && total_.load(std::memory_order_relaxed) > 2 * cap_) return false;
  size_t sum = 0;
  for (const Segment* t : order_) {
    sum += t->bytes;
    if (sum > cap_) return false;
    if (t == s) return true;
  }
  return true;
}

void SegmentQueue::wake_within_cap() {
  size_t sum = 0;
  for (Segment* t : order_) {
    sum += t->bytes;
    if (sum > cap_) return;
    if (t->waiting) t->cv.notify_one();
    if (total_.load(std::memory_order_relaxed) > 2 * cap_) return;
  }
}

void SegmentQueue::finish(Segment* s) {
  std::lock_guard<std::mutex> lock(mutex_);
  s->finished = true;
  if (s == order_.front()) data_cv_.notify_one();
}

void SegmentQueue::write_out(OutputWriter& file) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stopped_) throw Stopped{};
    Segment* head = order_.front();
    if (!head->chunks.empty()) {
      Chunk c = std::move(head->chunks.front());
      head->chunks.pop_front();
      lock.unlock();
      file.put_bytes(c.data(), c.size());
      lock.lock();
      head->bytes -= c.capacity();
      total_.store(total_.load(std::memory_order_relaxed) - c.capacity(),
                   std::memory_order_relaxed);
      // Large chunks are kept for reuse (fresh memory costs a page fault
      // every 4 KB); there are never more than were buffered at a time.
      if (c.capacity() >= kReuse) spare_.push_back(std::move(c));
      wake_within_cap();
    } else if (head->finished) {
      order_.pop_front();
      delete head;
      head_.store(order_.empty() ? nullptr : order_.front(), std::memory_order_relaxed);
      if (order_.empty()) return;
    } else {
      data_cv_.wait(lock);
    }
  }
}

void SegmentQueue::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  data_cv_.notify_all();
  for (Segment* t : order_) t->cv.notify_all();
}

}  // namespace fim
