#include "segment_queue.h"

#include <utility>

namespace fim {

struct SegmentQueue::Segment {
  std::deque<Chunk> chunks;
  size_t bytes = 0;  // in chunks
  bool finished = false;
  std::list<Segment*>::iterator pos;  // in order_
};

namespace {
// Written chunks kept for reuse; more are freed.
constexpr size_t kMaxSpare = 16;
}  // namespace

SegmentQueue::SegmentQueue(size_t cap) : cap_(cap) {
  order_.push_back(new Segment);
  order_.front()->pos = order_.begin();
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
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!spare_.empty()) {
      c = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  c.assign(data, data + n);
  std::unique_lock<std::mutex> lock(mutex_);
  if (stopped_) throw Stopped{};
  s->chunks.push_back(std::move(c));
  s->bytes += n;
  buffered_ += n;
  if (s == order_.front()) data_cv_.notify_one();
  space_cv_.wait(lock, [&] {
    return stopped_ || (s == order_.front() ? s->bytes <= cap_ : buffered_ <= cap_);
  });
  if (stopped_) throw Stopped{};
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
      head->bytes -= c.size();
      buffered_ -= c.size();
      if (spare_.size() < kMaxSpare) spare_.push_back(std::move(c));
      space_cv_.notify_all();
    } else if (head->finished) {
      order_.pop_front();
      delete head;
      if (order_.empty()) return;
      space_cv_.notify_all();
    } else {
      data_cv_.wait(lock);
    }
  }
}

void SegmentQueue::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  data_cv_.notify_all();
  space_cv_.notify_all();
}

}  // namespace fim
