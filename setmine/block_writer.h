// The block writer: the itemset lines of the collection, support by
// support from the highest, laid out from the records through one text
// window and written out window by window.
//
// It writes what it is given and never runs a search: when a support's
// lines come from searches instead of records, the caller fills the
// windows that window_up_to() hands out and writes each out with flush().
// The team, when there is one, expands records; the searches and the
// calls of this class stay on the caller's thread.
//
// REQUIRES: the Buckets placed; the supports written in descending order,
// each once; the records of a support grouped by row (Records::sort_by_row).
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "buckets.h"
#include "checked_output.h"
#include "collection_form.h"
#include "expander.h"
#include "item_text.h"
#include "line_arithmetic.h"
#include "page_block.h"
#include "records.h"
#include "team.h"
#include "window.h"

namespace setmine {

// The block goes out window by window, straight from the window, in write
// calls of at most velora::kWritePiece bytes; in JSON the comma of the last
// line (the block's last byte but one) is left out.
class BlockOutput {
 public:
  BlockOutput(fim::CheckedOutput& out, uint64_t bytes, Form form)
      : out_(out), skip_(form == Form::kJson && bytes >= 2 ? bytes - 2 : UINT64_MAX) {}

  void write(const Window& w, uint64_t b) {
    const uint64_t a = w.a;
    if (skip_ >= a && skip_ < b) {
      out_.write(w.buf, skip_ - a);
      out_.write(w.buf + (skip_ + 1 - a), b - skip_ - 1);
    } else {
      out_.write(w.buf, b - a);
    }
  }

 private:
  fim::CheckedOutput& out_;
  uint64_t skip_;
};

// Writes windows on a thread of its own, one at a time, while the next is
// filled; a failed write is rethrown by the next wait().
class WindowWriter {
 public:
  explicit WindowWriter(BlockOutput& block);
  // Waits for the write in flight, then ends the thread.
  ~WindowWriter();
  WindowWriter(const WindowWriter&) = delete;
  WindowWriter& operator=(const WindowWriter&) = delete;

  // Waits for the write in flight; rethrows its failure.
  void wait();
  // Starts writing window w up to block offset `upto`. REQUIRES: wait()
  // returned since the last put().
  void put(const Window& w, uint64_t upto);

 private:
  void serve();

  BlockOutput& block_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool queued_ = false, quit_ = false;
  Window w_{};
  uint64_t upto_ = 0;
  std::exception_ptr error_;
  std::thread thread_;
};

// The lines of the block, support by support from the highest, through
// the window. A window starts where a support's lines start whenever they
// fit it; the lines of a support larger than the window go through in
// slabs of whole buckets (key lengths), a bucket larger than the window in
// parts.
//
// The lines of a window are made when it is written out (or settle() is
// called), as jobs: a support's records in chunks, each expanded from the
// cursors at its first record. With a team the jobs run on its threads and
// a support of many records is cut into several chunks; the cursors of
// chunk k are those of chunk k - 1 moved past its lines, counted from its
// records, so every line lands where the one-thread order puts it. With a
// team there are two windows: one is written out on a thread of its own
// while the other is filled.
class BlockWriter {
 public:
  // With a team, a support's records go in chunks of about chunk_bytes of
  // text, at most four per thread.
  BlockWriter(const Buckets& buckets, const fim::ItemText& texts, Form form,
              size_t window_bytes, BlockOutput& block, Team* team = nullptr,
              uint64_t chunk_bytes = uint64_t{64} << 10);

  uint64_t window_size() const { return size_; }
  // Chunks made after the first of their support.
  uint64_t chunks() const { return chunks_made_; }

  // Writes support s (row r) from its records, which stay unchanged until
  // the window is written out or settle() returns.
  void write(uint32_t s, uint32_t r, const Records& records);

  // Makes the lines of the supports written so far (the records may change
  // after it).
  void settle();

  // Lines filled by the caller: the block offset written up to, and the
  // window from there to at most `end`, to be filled and then flushed.
  uint64_t position() const { return a_; }
  Window window_up_to(uint64_t end) const {
    return Window{a_, std::min(end, a_ + size_), buf()};
  }

  // Makes the lines pending, then writes the window's bytes up to block
  // offset `upto`; the window then starts there.
  void flush(uint64_t upto);

  // Writes the rest of the block; its last byte is out on return.
  void finish();

 private:
  // Records [b, e) of row r, and the cursors at the first of them once
  // `ready`; `lines`: their lines by key length, once counted.
  struct Chunk {
    uint32_t r;
    const uint32_t* b;
    const uint32_t* e;
    bool ready;
    std::vector<uint64_t> cur, lines;
  };
  // The lines of chunk `chunk` that fall in window w.
  struct Job {
    size_t chunk;
    Window w;
    Expander::Mode mode;
  };
  // What one thread expands with.
  struct Worker {
    Worker(const fim::ItemText& texts, Form form) : expander(texts, form) {}
    Expander expander;
    std::vector<uint64_t> cur;
    std::vector<uint32_t> scratch;
    Poly poly, next;
  };

  // Cuts row r's records into chunks.
  void split(uint32_t r, const Records& records);
  // Counts the lines of chunk c by key length.
  void count(Chunk& c, Worker& w);
  void run(const Job& job, Worker& w);
  // f(i, worker) for i < n, on the team if there is one.
  template <class F>
  void for_each(size_t n, F f);

  const Buckets& buckets_;
  const fim::ItemText& texts_;
  Form form_;
  uint64_t total_, size_;
  char* buf() const { return buf_[side_].data(); }

  velora::PageBlock buf_[2];  // at least one byte: never a null window
  int side_ = 0;              // the window being filled: buf_[side_]
  BlockOutput& block_;
  Team* team_;
  uint64_t chunk_bytes_, chunks_made_ = 0;
  uint64_t a_ = 0;  // the window: block bytes [a_, a_ + size_) at buf_
  const Records* records_ = nullptr;  // of the pending jobs
  std::vector<Chunk> chunks_;
  std::vector<Job> jobs_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::unique_ptr<WindowWriter> spool_;  // with a team
};

}  // namespace setmine
