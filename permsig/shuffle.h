// The label shuffles of the permutations, drawn as randperm (labels.h)
// draws them and from the same sequence of the C library's generator, but
// fast: the generator is RandStream (no lock per draw, 34 values at a
// time) and the bound and the remainder of each step come from per-length
// tables (no division).
//
// The generator's sequence is one for all shuffles, but a shuffle can be
// drawn apart from the others: mark() remembers where the generator
// stands, skip() passes over shuffles (it only draws, which is several
// times faster than shuffling), and shuffle_from() draws the shuffle that
// starts at a mark, on any thread. So the draws stay in order while the
// shuffles themselves are drawn in parallel.
#pragma once

#include <cstdint>
#include <vector>

#include "rand_stream.h"

namespace permsig {

class Shuffler {
 public:
  // Where the generator stands: its state and the values of the block of
  // 34 it is in.
  struct Mark {
    RandStream stream{1};
    int block[34];
    int used = 34;
    int next() {
      if (used == 34) {
        stream.next34(block);
        used = 0;
      }
      return block[used++];
    }
  };

  // For shuffles of `len` labels. `seed` is the value given to srand;
  // `skipped` shuffles are drawn and dropped first (permutation_init draws
  // one). Reseeds the library's generator with srand(seed): where
  // RandStream does not reproduce this C library's rand(), the shuffles
  // are drawn from rand() itself, and nothing else may draw from it.
  Shuffler(int len, unsigned int seed, int skipped);

  // dst[0..len-1] = a fresh shuffle of src[0..len-1], exactly what
  // randperm(dst, src, len) would write as the next shuffle.
  void shuffle(unsigned char* dst, const unsigned char* src);

  // Passes over the next `count` shuffles: draws what they draw and
  // nothing else, so that the shuffle after them is the same as if they
  // had been drawn.
  void skip(int64_t count);

  // True when shuffles can be drawn from marks (the generator is
  // RandStream, not the library's rand()).
  bool marks_work() const { return own_; }
  // The current position; skip(1) then passes the shuffle drawn from it.
  Mark mark() const { return at_; }
  // Moves `m` past the next `count` shuffles, as skip() moves the
  // generator. REQUIRES: marks_work().
  void skip(Mark& m, int64_t count) const;
  // The shuffle that starts at `m`, as shuffle() would have drawn it
  // there. Safe on several threads at once, each with its own mark.
  // REQUIRES: marks_work().
  void shuffle_from(Mark m, unsigned char* dst, const unsigned char* src) const;

 private:
  // The values a shuffle from `at` takes, one per step, into kept[0 ..
  // len - 2] (with kKeep), moving `at` past all it draws.
  template <bool kKeep>
  void draw_steps(Mark& at, int* kept) const;
  // The exchanges of randperm with the values taken.
  void apply_steps(const int* kept, unsigned char* dst, const unsigned char* src) const;
  void shuffle_from_mark(Mark& m, unsigned char* dst, const unsigned char* src) const;
  static int library_rand();

  int len_;
  bool own_;
  // Moved on under the caller's lock while other threads draw from marks:
  // kept on cache lines of its own.
  alignas(64) Mark at_;
  // For m = i + 1: the largest multiple of m not above 2^31 - 1, and
  // Lemire's constant for r mod m = ((c * r mod 2^64) * m) >> 64.
  alignas(64) std::vector<int32_t> limit_;
  std::vector<uint64_t> mod_c_;
  // limit_[len - s]: the bound of step s of a shuffle.
  std::vector<int32_t> step_limit_;
};

}  // namespace permsig
