// The output of a search split across threads, put back into the order of
// a one-thread search.
//
// Each part of the search writes its lines into its own segment, a chain
// of byte chunks. The segments form one ordered list: a part split off
// another gets a segment right after the one its donor writes into (the
// donor gives away the last candidates of its shallowest open level, so
// everything it still writes comes before them). One writer, write_out(),
// hands the head segment's chunks to the file's OutputWriter as they come
// and moves on to the next segment once the head is finished; the lines
// are never looked at, only moved.
//
// Memory stays bounded: a thread waits in append() while its segment and
// the ones before it hold more than `cap` bytes, so the segments written
// soonest go on first (the head's thread waits only for the writer, which
// is taking its bytes); the others also wait while all segments hold more
// than 2 cap bytes. So there are at most 3 cap bytes and one chunk per
// thread. stop() ends the run early: every waiting call returns, append()
// and write_out() throw Stopped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "output_writer.h"

namespace fim {

class SegmentQueue {
 public:
  struct Segment;

  // Thrown by append() and write_out() after stop().
  struct Stopped {};

  explicit SegmentQueue(size_t cap);
  SegmentQueue(const SegmentQueue&) = delete;
  SegmentQueue& operator=(const SegmentQueue&) = delete;
  ~SegmentQueue();

  // The first segment, where the search starts.
  Segment* first();
  // A new segment right after `s`. REQUIRES: s is not finished.
  Segment* insert_after(Segment* s);

  // Adds bytes to `s` (copied); may wait as said above.
  void append(Segment* s, const char* data, size_t n);
  // `s` gets no more bytes.
  void finish(Segment* s);

  // Writes every segment in order to `file` and returns when the last one
  // is finished and written out (the caller then finishes `file`).
  void write_out(OutputWriter& file);

  void stop();

  // The segment being written out now (a hint: it may move on at once).
  const Segment* head() const { return head_.load(std::memory_order_relaxed); }
  // Whether the segments hold less than half the cap (a hint too).
  bool roomy() const { return total_.load(std::memory_order_relaxed) < cap_ / 2; }

 private:
  using Chunk = std::vector<char>;

  // Whether the segments up to `s` hold at most cap_ bytes.
  bool within_cap(const Segment* s) const;
  // Wakes the threads whose segments are within the cap now.
  void wake_within_cap();

  std::mutex mutex_;
  std::condition_variable data_cv_;   // the writer waits for chunks
  std::list<Segment*> order_;         // every segment not yet written out
  std::vector<Chunk> spare_;          // written chunks, for reuse
  size_t cap_;
  // Memory of the chunks of all segments; changed under mutex_, read
  // outside it by roomy().
  std::atomic<size_t> total_{0};
  bool stopped_ = false;
  std::atomic<const Segment*> head_{nullptr};
};

}  // namespace fim
