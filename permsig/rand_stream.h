// The sequence of the C library's rand() after srand(seed), reproduced
// without the library's lock so that the label shuffles can be drawn fast
// and without touching the process-wide generator state.
//
// The library's default generator is an additive feedback generator of
// degree 31: its state is seeded by the multiplicative congruential
// generator 16807 x mod (2^31 - 1), the first 310 outputs are discarded,
// and each output is r[i] = r[i - 31] + r[i - 3] (mod 2^32) shifted right
// by one. RandStream computes exactly that sequence; matches_library()
// checks it against rand() itself, and the callers fall back to rand()
// where the two differ (another C library).
#pragma once

#include <cstdint>

namespace permsig {

class RandStream {
 public:
  // The state after srand(seed).
  explicit RandStream(unsigned int seed);

  // The next value rand() would return, 0 .. 2147483647.
  int next() {
    // Slot i mod 34 holds r[i - 34]; r[i - 31] and r[i - 3] are 3 and 31
    // slots further.
    const int a = i_ + 3 < 34 ? i_ + 3 : i_ + 3 - 34;
    const int b = i_ + 31 < 34 ? i_ + 31 : i_ + 31 - 34;
    const uint32_t v = r_[a] + r_[b];
    r_[i_] = v;
    i_ = i_ == 33 ? 0 : i_ + 1;
    return (int)(v >> 1);
  }

  // The next 34 values at once, as 34 calls of next() would return them,
  // but with the ring's slots fixed, so about twice as fast.
  void next34(int* out);

  // True when srand(seed) followed by rand() gives this sequence here (a
  // sample of its first values). Leaves the library's generator as
  // srand(seed) leaves it.
  static bool matches_library(unsigned int seed);

 private:
  // Renumbers the slots so that i_ is 0.
  void rotate();

  // The last 34 values of r in a ring, r[k] in slot k mod 34; before
  // output i, slot i_ = i mod 34 holds the oldest, r[i - 34].
  uint32_t r_[34];
  int i_ = 0;
};

}  // namespace permsig
