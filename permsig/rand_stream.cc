#include "rand_stream.h"

#include <cstdlib>

namespace permsig {

RandStream::RandStream(unsigned int seed) {
  // r[0..30] from the congruential generator, in Schrage's form on a
  // 32-bit signed word (a seed of 2^31 or more starts negative).
  uint32_t r[31];
  if (seed == 0) seed = 1;
  r[0] = seed;
  int32_t word = (int32_t)seed;
  for (int i = 1; i < 31; i++) {
    const long long hi = word / 127773;
    const long long lo = word % 127773;
    word = (int32_t)(16807 * lo - 2836 * hi);
    if (word < 0) word += 2147483647;
    r[i] = (uint32_t)word;
  }
  // The ring holds r[i - 34 .. i - 1] before output i; r[31..33] repeat
  // r[0..2] (r[i] = r[i - 31] there), and the first 310 outputs after them
  // are discarded.
  for (int i = 0; i < 31; i++) r_[i] = r[i];
  for (int i = 31; i < 34; i++) r_[i] = r[i - 31];
  i_ = 0;
  for (int k = 0; k < 310; k++) next();
  rotate();
}

void RandStream::rotate() {
  // Slot i_ becomes slot 0: the ring holds the same values in the same
  // order, so next() goes on as before.
  uint32_t r[34];
  for (int k = 0; k < 34; k++) r[k] = r_[(k + i_) % 34];
  for (int k = 0; k < 34; k++) r_[k] = r[k];
  i_ = 0;
}

void RandStream::next34(int* out) {
  if (i_ != 0) rotate();
  // Output k: slot k holds r[i - 34]; r[i - 31] and r[i - 3] are in slots
  // k + 3 and k + 31 (mod 34), the latter written earlier in this block
  // from k = 3 on.
#pragma GCC unroll 34
  for (int k = 0; k < 34; k++) {
    const uint32_t v = r_[(k + 3) % 34] + r_[(k + 31) % 34];
    r_[k] = v;
    out[k] = (int)(v >> 1);
  }
}

bool RandStream::matches_library(unsigned int seed) {
  RandStream mine(seed);
  srand(seed);
  bool same = true;
  for (int k = 0; k < 64 && same; k++) same = mine.next() == rand();
  srand(seed);
  return same;
}

}  // namespace permsig
