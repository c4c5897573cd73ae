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
// Memory stays bounded: a thread whose segment is not the head waits in
// append() while more than `cap` bytes are buffered, the head's thread
// only while its own segment holds more than `cap` bytes (the writer is
// taking them), so the head always moves on. stop() ends the run early:
// every waiting call returns, append() and write_out() throw Stopped.
#pragma once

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

 private:
  using Chunk = std::vector<char>;

  std::mutex mutex_;
  std::condition_variable data_cv_;   // the writer waits for chunks
  std::condition_variable space_cv_;  // threads ahead wait for room
  std::list<Segment*> order_;         // every segment not yet written out
  std::vector<Chunk> spare_;          // written chunks, for reuse
  size_t buffered_ = 0;               // bytes in chunks not yet written
  size_t cap_;
  bool stopped_ = false;
};

}  // namespace fim
