// Where the generator of the shuffles stands at the start of every batch,
// drawn once for the whole job and handed to every rank.
//
// The shuffles form one sequence, so a rank that drew its own batches
// alone would have to pass over the values of every batch before each of
// them: the ranks together would draw the whole sequence R times. Instead
// a thread of rank 0 draws it once, values only, and sends the generator's
// state at each batch's start (a Shuffler::Mark, some 300 bytes) to the
// other ranks, which draw just their own batches from those marks. The
// marks go out in growing pieces (the first ones alone, as the search
// needs them first), well ahead of the search: drawing a batch's values
// is several times faster than searching it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "job.h"
#include "shuffle.h"

namespace permsig {

class MarkRelay {
 public:
  // Whether marks can be drawn at all (Shuffler::marks_work for `seed`).
  static bool works(unsigned int seed);

  // Rank 0: starts drawing the marks of `n_batches` batches and sending
  // them to the other ranks; the other ranks: starts receiving them.
  // REQUIRES: works(seed); permutation_init has run; on the thread that
  // may seed the C library's generator (see permutation_shuffler).
  MarkRelay(const Job& job, int n_batches);
  // Waits for the thread: every mark drawn and sent, or received.
  void finish();
  ~MarkRelay();

  // The mark of the first shuffle of `batch`, waiting until it is here.
  void get(int64_t batch, Shuffler::Mark* mark);

  // CPU seconds of the relay's thread so far (rank 0: drawing; the
  // others: receiving).
  double cpu_seconds() const;

 private:
  void draw_and_send();  // rank 0
  void receive();        // the other ranks
  void publish(int64_t have);

  const Job job_;
  const int64_t n_batches_;
  std::unique_ptr<Shuffler> shuffler_;  // rank 0
  std::vector<Shuffler::Mark> marks_;   // never resized: messages point into it
  mutable std::mutex lock_;
  std::condition_variable ready_;
  int64_t have_ = 0;  // marks_[0 .. have_ - 1] are in
  double cpu_ = 0;
  std::thread thread_;
};

}  // namespace permsig
