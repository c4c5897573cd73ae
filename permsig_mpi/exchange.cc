/*
 * Moves finished batches, level sizes, totals and p-values from the other ranks to rank 0 by MPI.
 * On the sending side, workers put messages in a queue under lock_, and one thread drains it with
 * nonblocking sends. On rank 0 another thread polls for messages, passes batches to the printer
 * and keeps the rest for reading after wait(). A rank's totals must be queued before its p-values,
 * because they carry the count by which rank 0 knows that the rank has finished. MPI calls that
 * transfer or poll are made under mpi_lock, shared with the job's other threads.
 */
#include "exchange.h"

#include <mpi.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "labels.h"
#include "patterns.h"
#include "timing.h"

namespace permsig {

namespace {

constexpr size_t kPvaluesPerMessage = 1 << 20;

void append(std::vector<char>& buf, const void* p, size_t n) {
  const char* c = static_cast<const char*>(p);
  buf.insert(buf.end(), c, c + n);
}

}  // namespace

Sender::Sender() { thread_ = std::thread(&Sender::run, this); }

// After finish() the thread is already joined and nothing happens here. Otherwise run still sends
// what is queued before it returns.
Sender::~Sender() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      finishing_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
}

void Sender::queue(std::vector<char> message, int tag) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    queued_.emplace_back(std::move(message), tag);
  }
  wake_.notify_one();
}

void Sender::batch(const BatchResult& r) {
  std::vector<char> buf;
  append(buf, &r, sizeof r);
  // One hold of lock_ covers both the cursor and the queue, so level sizes taken by one batch
  // cannot be overtaken by a later batch. queue() would lock the same mutex again, hence the
  // direct emplace_back below.
  std::lock_guard<std::mutex> hold(lock_);
  // The levels mined before this batch finished are in the log by now.
  std::vector<std::pair<int, int>> ranges;
  mined_ranges_since(&mined_cursor_, &ranges);
  for (const auto& [lo, hi] : ranges)
    for (int s = lo; s <= hi; s++) {
      const int32_t pair[2] = {s, frq_cnt[s]};
      append(buf, pair, sizeof pair);
    }
  queued_.emplace_back(std::move(buf), kTagBatch);
  wake_.notify_one();
}

void send_batch(const BatchResult& r, void* sender) { static_cast<Sender*>(sender)->batch(r); }

void Sender::finish(RankTotals totals) {
  std::vector<PvalueEntry> entries;
  computed_pvalues(&entries);
  totals.n_pvalues = (int64_t)entries.size();
  // The sending thread's time so far; what the last messages cost is left out.
  {
    std::lock_guard<std::mutex> hold(lock_);
    totals.times.communication += communication_;
  }
  std::vector<char> buf;
  append(buf, &totals, sizeof totals);
  queue(std::move(buf), kTagFinal);
  // 2,500,000 entries go out as pieces of 1,048,576, 1,048,576 and 402,848; with no entries the
  // totals are the last message.
  for (size_t at = 0; at < entries.size(); at += kPvaluesPerMessage) {
    const size_t n = std::min(kPvaluesPerMessage, entries.size() - at);
    std::vector<char> piece;
    append(piece, entries.data() + at, n * sizeof(PvalueEntry));
    queue(std::move(piece), kTagPvalues);
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    finishing_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void Sender::run() {
  // Messages go out with MPI_Isend in order and are kept until sent; the
  // thread checks on them every 100 microseconds at most while any is
  // outstanding.
  std::deque<std::vector<char>> in_flight;
  std::vector<MPI_Request> requests;
  for (;;) {
    std::vector<std::pair<std::vector<char>, int>> now;
    bool finishing;
    {
      std::unique_lock<std::mutex> hold(lock_);
      if (queued_.empty() && !finishing_) {
        if (requests.empty())
          wake_.wait(hold, [&] { return !queued_.empty() || finishing_; });
        else
          wake_.wait_for(hold, std::chrono::microseconds(100));
      }
      // Emptied under lock_ but sent after its release, so workers queueing a batch do not wait
      // for MPI.
      while (!queued_.empty()) {
        now.push_back(std::move(queued_.front()));
        queued_.pop_front();
      }
      finishing = finishing_;
    }
    const double t0 = measureThreadTime();
    {
      std::lock_guard<std::mutex> hold(mpi_lock);
      for (auto& [message, tag] : now) {
        // MPI reads the buffer until the send completes, so the message must stay alive and
        // unchanged in in_flight.
        in_flight.push_back(std::move(message));
        requests.emplace_back();
        MPI_Isend(in_flight.back().data(), (int)in_flight.back().size(), MPI_BYTE, 0, tag,
                  MPI_COMM_WORLD, &requests.back());
      }
      // Sent messages leave from the front, in order.
      int all = 0;
      // The flag is set only when every outstanding send is complete, so buffers and requests are
      // released together.
      if (!requests.empty()) MPI_Testall((int)requests.size(), requests.data(), &all, MPI_STATUSES_IGNORE);
      if (all) {
        requests.clear();
        in_flight.clear();
      }
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      communication_ += measureThreadTime() - t0;
    }
    // The queue is looked at again under lock_, since a message may have arrived after it was
    // emptied above.
    if (finishing && requests.empty() && now.empty()) {
      std::lock_guard<std::mutex> hold(lock_);
      if (queued_.empty()) return;
    }
  }
}

Collector::Collector(const Job& job, BatchPrinter* printer)
    : totals((size_t)job.size), job_(job), printer_(printer) {
  thread_ = std::thread(&Collector::run, this);
}

// Call once, before the Collector is destroyed: a std::thread still joinable then terminates the
// program.
void Collector::wait() { thread_.join(); }

void Collector::run() {
  std::vector<int64_t> pvalues_due((size_t)job_.size, -1);  // -1: totals not in yet
  int ranks_done = 1;  // rank 0 sends nothing
  std::vector<char> buf;
  for (;;) {
    if (ranks_done == job_.size && printer_->done()) break;
    int waiting = 0;
    MPI_Status status;
    double t0 = measureThreadTime();
    {
      std::lock_guard<std::mutex> hold(mpi_lock);
      MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &waiting, &status);
    }
    if (!waiting) {
      communication += measureThreadTime() - t0;
      usleep(200);
      continue;
    }
    int bytes = 0;
    MPI_Get_count(&status, MPI_BYTE, &bytes);
    buf.resize((size_t)std::max(bytes, 1));
    {
      std::lock_guard<std::mutex> hold(mpi_lock);
      MPI_Recv(buf.data(), bytes, MPI_BYTE, status.MPI_SOURCE, status.MPI_TAG, MPI_COMM_WORLD,
               MPI_STATUS_IGNORE);
    }
    communication += measureThreadTime() - t0;
    const int from = status.MPI_SOURCE;
    if (status.MPI_TAG == kTagFailure) end_job_for(std::string(buf.data(), (size_t)bytes));
    if (status.MPI_TAG == kTagStopped) note_rank_stopped(from);
    if (status.MPI_TAG == kTagBatch && (size_t)bytes >= sizeof(BatchResult)) {
      BatchResult r;
      memcpy(&r, buf.data(), sizeof r);
      const size_t n_ints = ((size_t)bytes - sizeof r) / sizeof(int32_t);
      const int32_t* counts = reinterpret_cast<const int32_t*>(buf.data() + sizeof r);
      // Sizes reach the printer before the batch that may need them. Sixteen bytes after the
      // result make n_ints 4, read as two pairs.
      for (size_t i = 0; i + 1 < n_ints; i += 2) printer_->set_level_count(counts[i], counts[i + 1]);
      printer_->add(r);
    } else if (status.MPI_TAG == kTagFinal && (size_t)bytes == sizeof(RankTotals)) {
      RankTotals& t = totals[(size_t)from];
      memcpy(&t, buf.data(), sizeof t);
      pvalues_due[(size_t)from] = t.n_pvalues;
    } else if (status.MPI_TAG == kTagPvalues) {
      const size_t n = (size_t)bytes / sizeof(PvalueEntry);
      const size_t at = pvalues.size();
      pvalues.resize(at + n);
      memcpy(pvalues.data() + at, buf.data(), n * sizeof(PvalueEntry));
      pvalues_due[(size_t)from] -= (int64_t)n;
    }
    // With 2,500,000 due, the pieces leave 1,451,424, then 402,848, then 0. The -2 keeps a rank
    // from being counted twice.
    if ((status.MPI_TAG == kTagFinal || status.MPI_TAG == kTagPvalues) &&
        pvalues_due[(size_t)from] == 0) {
      ranks_done++;
      pvalues_due[(size_t)from] = -2;  // counted
      note_rank_finished(from);
    }
  }
}

}  // namespace permsig
