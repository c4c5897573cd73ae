#include "shuffle.h"

#include <cstdlib>
#include <cstring>

Shuffler::Shuffler(int len, unsigned int seed, int skipped)
    : len_(len), own_(RandStream::matches_library(seed)), stream_(seed) {
  limit_.assign((size_t)len + 1, 0);
  mod_c_.assign((size_t)len + 1, 0);
  for (int m = 1; m <= len; m++) {
    limit_[(size_t)m] = 2147483647 - (2147483647 % m);
    mod_c_[(size_t)m] = UINT64_MAX / (uint64_t)m + 1;
  }
  // Both generators are now as srand(seed) left them: replay the
  // shuffles drawn before.
  skip(skipped);
}

int Shuffler::library_rand() { return rand(); }

void Shuffler::shuffle(unsigned char* dst, const unsigned char* src) {
  if (dst != src) memcpy(dst, src, (size_t)len_);
  for (int i = len_ - 1; i > 0; i--) {
    const int m = i + 1;
    const int limit = limit_[(size_t)m];
    int r;
    do {
      r = next();
    } while (r >= limit);
    const uint64_t low = mod_c_[(size_t)m] * (uint64_t)(uint32_t)r;
    const int j = (int)(((unsigned __int128)low * (uint64_t)m) >> 64);
    const unsigned char t = dst[i];
    dst[i] = dst[j];
    dst[j] = t;
  }
}

void Shuffler::skip(int64_t count) {
  for (int64_t k = 0; k < count; k++)
    for (int i = len_ - 1; i > 0; i--) {
      const int limit = limit_[(size_t)i + 1];
      while (next() >= limit) {
      }
    }
}
