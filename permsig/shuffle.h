// The label shuffles of the permutations, drawn as randperm (labels.h)
// draws them and from the same sequence of the C library's generator, but
// fast: the generator is RandStream (no lock per draw) and the bound and
// the remainder of each step come from per-length tables (no division).
#pragma once

#include <cstdint>
#include <vector>

#include "rand_stream.h"

class Shuffler {
 public:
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

 private:
  int next() { return own_ ? stream_.next() : library_rand(); }
  static int library_rand();

  int len_;
  bool own_;
  RandStream stream_;
  // For m = i + 1: the largest multiple of m not above 2^31 - 1, and
  // Lemire's constant for r mod m = ((c * r mod 2^64) * m) >> 64.
  std::vector<int32_t> limit_;
  std::vector<uint64_t> mod_c_;
};
