/*
 * Lays out itemset lines in a memory window and hands each window to the output. Writing a support
 * queues jobs over chunks of its records; settling works out the missing chunk cursors, then
 * expands the jobs into the window. Flushing settles, passes the bytes on and moves the window's
 * start forward. With a team, waiting before each hand-over keeps a buffer from being refilled
 * while it is still being written.
 */
#include "block_writer.h"

#include <tuple>

namespace setmine {

// thread_ is the last member declared, so the mutex, the flags and the condition variable exist
// before serve() touches them.
WindowWriter::WindowWriter(BlockOutput& block) : block_(block), thread_([this] { serve(); }) {}

WindowWriter::~WindowWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void WindowWriter::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [this] { return !queued_; });
  if (error_) {
    std::exception_ptr e = error_;
    error_ = nullptr;
    std::rethrow_exception(e);
  }
}

void WindowWriter::put(const Window& w, uint64_t upto) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    w_ = w;
    upto_ = upto;
    queued_ = true;
  }
  cv_.notify_all();
}

void WindowWriter::serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return queued_ || quit_; });
    // A queued window is written even when quitting: the destructor waits.
    if (!queued_) return;
    // The write runs unlocked, but queued_ stays true until it ends, so wait() covers the write
    // itself and not just its pickup.
    lock.unlock();
    std::exception_ptr error;
    try {
      block_.write(w_, upto_);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    error_ = error;
    queued_ = false;
    cv_.notify_all();
  }
}

BlockWriter::BlockWriter(const Buckets& buckets, const fim::ItemText& texts, Form form,
                         size_t window_bytes, BlockOutput& block, Team* team,
                         uint64_t chunk_bytes)
    : buckets_(buckets), texts_(texts), form_(form), total_(buckets.bytes()),
      // No larger than needed for the largest support to fit (untouched
      // memory is free, but every page touched costs a fault), and at
      // least 1 MB (within the bound) so that the writes stay large.
      size_(std::min<uint64_t>({window_bytes, total_,
                                std::max<uint64_t>(buckets.largest_region(),
                                                   std::min<uint64_t>(window_bytes, 1 << 20))})),
      buf_{velora::PageBlock(std::max<uint64_t>(size_, 1)),
           velora::PageBlock(team ? std::max<uint64_t>(size_, 1) : 0)},
      block_(block), team_(team),
      chunk_bytes_(std::max<uint64_t>(chunk_bytes, 1)) {
  const unsigned n = team ? team->size() : 1;
  for (unsigned t = 0; t < n; ++t) workers_.push_back(std::make_unique<Worker>(texts, form));
  if (team) spool_ = std::make_unique<WindowWriter>(block);
}

void BlockWriter::write(uint32_t, uint32_t r, const Records& records) {
  const auto [begin, end] = buckets_.region(r);
  // Starts a fresh window when the support does not fit behind the text already placed. With size_
  // 100, a_ 40 and region [90, 150), 110 bytes would be needed, so the window moves to 90.
  if (end - a_ > size_ && begin > a_) flush(begin);
  // Pending jobs refer to chunks by index, so the list is emptied only when no job is left.
  if (jobs_.empty()) chunks_.clear();
  records_ = &records;
  const size_t c0 = chunks_.size();
  split(r, records);
  const size_t c1 = chunks_.size();
  if (end - a_ <= size_) {
    for (size_t c = c0; c < c1; ++c)
      jobs_.push_back({c, Window{a_, a_ + size_, buf()}, Expander::kAll});
    return;
  }
  // Slabs: as many whole buckets as fit, or part of one bucket.
  const std::vector<uint64_t>& row = buckets_.row(r);
  size_t key = 0;
  // With size_ 100, buckets at 0, 60 and 90 and end 300, the slabs are [0, 90) in kKeys mode, then
  // [90, 190), [190, 290) and [290, 300) in kPart mode, since the last bucket exceeds the window.
  while (a_ < end) {
    const bool at_start = a_ == row[key];  // a slab of whole buckets begins here
    uint64_t b = a_;
    while (key < row.size()) {
      const uint64_t e = key + 1 < row.size() ? row[key + 1] : end;
      if (e - a_ > size_) break;
      b = e;
      ++key;
    }
    const bool inside = b == a_;
    if (inside) b = a_ + size_;
    for (size_t c = c0; c < c1; ++c)
      jobs_.push_back({c, Window{a_, b, buf()},
                       at_start && !inside ? Expander::kKeys : Expander::kPart});
    flush(b);
  }
}

void BlockWriter::split(uint32_t r, const Records& records) {
  const uint32_t* b = records.begin(r);
  const uint32_t* e = records.end(r);
  size_t n = 1;
  if (team_) {
    const auto [begin, end] = buckets_.region(r);
    // The smallest limit wins: 1000 records, 8 threads and 1 MB of text in 64 KB chunks give
    // min(1000, 32, 16) = 16 chunks.
    n = std::min<uint64_t>({static_cast<uint64_t>(e - b), 4 * uint64_t{team_->size()},
                            (end - begin) / chunk_bytes_});
    n = std::max<size_t>(n, 1);
  }
  chunks_made_ += n - 1;
  const size_t records_n = static_cast<size_t>(e - b);
  for (size_t k = 0; k < n; ++k) {
    Chunk c{r, b + records_n * k / n, b + records_n * (k + 1) / n, k == 0, {}, {}};
    if (k == 0) c.cur = buckets_.row(r);
    chunks_.push_back(std::move(c));
  }
}

void BlockWriter::count(Chunk& c, Worker& w) {
  c.lines.assign(buckets_.row(c.r).size(), 0);
  for (const uint32_t* at = c.b; at != c.e; ++at) {
    const uint32_t m = records_->n_entries(*at);
    if (w.scratch.size() < m) w.scratch.resize(m);
    const uint32_t* e = records_->entries(*at, w.scratch.data());
    uint64_t required = 0;
    // Starts from the one subset without optional entries; each odd entry then adds its length or
    // not. Required length 3 with optional lengths 2 and 2 gives one line at key 3, two at 5 and
    // one at 7.
    w.poly.assign(1, 1);
    for (uint32_t i = 0; i < m; ++i) {
      const uint32_t len = texts_.length(e[i] >> 1);
      if (e[i] & 1) {
        add_item(w.poly, len, w.next);
        w.poly.swap(w.next);
      } else {
        required += len;
      }
    }
    for (size_t x = 0; x < w.poly.size(); ++x) c.lines[required + x] += w.poly[x];
  }
}

void BlockWriter::run(const Job& job, Worker& w) {
  const Chunk& c = chunks_[job.chunk];
  const std::vector<uint64_t>& row = buckets_.row(c.r);
  const uint64_t end = buckets_.region(c.r).second;
  const Window& win = job.w;
  uint64_t lo = 0, hi = UINT64_MAX;
  if (job.mode != Expander::kAll) std::tie(lo, hi) = key_range(row, end, win);
  if (lo > hi) return;
  const Suffix sfx = make_suffix(buckets_.support(c.r), form_);
  // The cursors are copied because the chunk's own must stay at its first record: every later slab
  // of the support expands from there again.
  w.cur = c.cur;
  const Records& records = *records_;
  for (const uint32_t* at = c.b; at != c.e; ++at) {
    if (c.e - at > 8) __builtin_prefetch(records.at(at[8]));
    const uint32_t m = records.n_entries(*at);
    if (w.scratch.size() < m) w.scratch.resize(m);
    w.expander.expand(records.entries(*at, w.scratch.data()), m, sfx, w.cur.data(), win, lo,
                      hi, job.mode);
    if (job.mode != Expander::kAll && filled(w.cur, row, end, lo, hi, win)) return;
  }
}

template <class F>
void BlockWriter::for_each(size_t n, F f) {
  if (team_ && n > 1) {
    team_->run(n, [&](size_t i, unsigned t) { f(i, *workers_[t]); });
  } else {
    for (size_t i = 0; i < n; ++i) f(i, *workers_[0]);
  }
}

void BlockWriter::settle() {
  if (jobs_.empty()) return;
  // The cursors of the chunks not ready: the lines of the chunks before
  // them first.
  std::vector<size_t> counted;
  // A chunk is counted only if its successor lacks cursors. The first chunk of a support is always
  // ready, so counts never carry over into another support.
  for (size_t c = 0; c + 1 < chunks_.size(); ++c)
    if (!chunks_[c + 1].ready) counted.push_back(c);
  for_each(counted.size(), [&](size_t i, Worker& w) { count(chunks_[counted[i]], w); });
  for (size_t c = 1; c < chunks_.size(); ++c) {
    Chunk& k = chunks_[c];
    if (k.ready) continue;
    Chunk& prev = chunks_[c - 1];
    const Suffix sfx = make_suffix(buckets_.support(k.r), form_);
    k.cur = prev.cur;
    // Goes in chunk order, as each step builds on the previous cursors: a cursor at 200 followed
    // by 3 lines of 12 bytes becomes 236.
    for (size_t key = 0; key < k.cur.size(); ++key)
      k.cur[key] += prev.lines[key] * line_length(key, sfx, form_);
    std::vector<uint64_t>().swap(prev.lines);
    k.ready = true;
  }
  for_each(jobs_.size(), [&](size_t i, Worker& w) { run(jobs_[i], w); });
  jobs_.clear();
}

void BlockWriter::flush(uint64_t upto) {
  // Settles even when no bytes are due, so that the queued jobs stop depending on the records.
  settle();
  if (upto == a_) return;
  const Window w{a_, upto, buf()};
  a_ = upto;
  if (!spool_) {
    block_.write(w, upto);
    return;
  }
  // The other window's write is done before this one starts: it is the
  // one filled next.
  spool_->wait();
  spool_->put(w, upto);
  side_ = 1 - side_;
}

void BlockWriter::finish() {
  flush(total_);
  // No later flush would report a failure of the last write, so it is collected here.
  if (spool_) spool_->wait();
}

}  // namespace setmine
