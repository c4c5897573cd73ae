// What the ranks of a shared search send to rank 0, and rank 0's side.
//
// Every rank other than 0 sends each batch it finishes, with the sizes of
// the levels it has mined since its last message (rank 0 prints the
// loading lines of levels it may not have mined itself), and at the end
// its totals (RankTotals) and the p-values it computed, so that rank 0's
// caches and counters become those of a single search. All ranks run on
// one kind of machine (the messages are the structures' bytes).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "batch_search.h"
#include "fisher.h"
#include "job.h"

namespace permsig {

// Where one rank's time went, CPU seconds (wall seconds for the search).
struct RankTimes {
  int batches = 0;
  double first_mining = 0;   // the miner's run at the start (children's time)
  double first_reading = 0;  // reading its output
  double mining = 0;         // the miner's runs during the search
  double reading = 0;        // reading their output
  double counting = 0;       // cell counts and p-values
  double shuffles = 0;       // drawing and passing over shuffles
  double communication = 0;  // MPI calls
  double search_wall = 0;    // the search, from its start to the last batch sent
};

// A rank's figures at the end of its search.
struct RankTotals {
  double total = 0;           // own and children's CPU time up to the end of the search
  double initialisation = 0;  // as in the profiling report
  int64_t peak = 0;           // ru_maxrss of the rank and of its largest child
  int64_t peak_children = 0;
  int64_t n_pvalues = 0;      // entries that follow the totals
  RankTimes times;
};

// Ranks other than 0: the sending side. A thread of its own sends, so
// that a worker hands a finished batch over and goes on at once, whatever
// MPI makes a send wait for. batch() (also as a BatchShare's deliver,
// with the Sender as context) queues a batch with the sizes of the levels
// mined since the last one; finish() queues the totals and the p-values
// computed here and returns once everything is sent.
class Sender {
 public:
  Sender();
  ~Sender();
  void batch(const BatchResult& r);
  void finish(RankTotals totals);

 private:
  void queue(std::vector<char> message, int tag);
  void run();

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::pair<std::vector<char>, int>> queued_;
  bool finishing_ = false;
  size_t mined_cursor_ = 0;   // mined_ranges_since, under lock_
  double communication_ = 0;  // CPU time of the sending thread
  std::thread thread_;
};
void send_batch(const BatchResult& r, void* sender);

// Rank 0: a thread that takes every message of the other ranks: batches
// go to the printer, totals and p-values are kept, a failure ends the job
// (end_job_for). wait() returns once every batch is printed and every rank
// has sent its totals.
class Collector {
 public:
  Collector(const Job& job, BatchPrinter* printer);
  void wait();

  // After wait(): each rank's totals (index = rank; rank 0's is empty)
  // and the p-values all of them computed.
  std::vector<RankTotals> totals;
  std::vector<PvalueEntry> pvalues;
  double communication = 0;  // CPU time of the MPI calls of the thread

 private:
  void run();
  Job job_;
  BatchPrinter* printer_;
  std::thread thread_;
};

}  // namespace permsig
