#include "shuffle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace permsig {

Shuffler::Shuffler(int len, unsigned int seed, int skipped)
    : len_(len), own_(RandStream::matches_library(seed)) {
  at_.stream = RandStream(seed);
  limit_.assign((size_t)len + 1, 0);
  mod_c_.assign((size_t)len + 1, 0);
  for (int m = 1; m <= len; m++) {
    limit_[(size_t)m] = 2147483647 - (2147483647 % m);
    mod_c_[(size_t)m] = UINT64_MAX / (uint64_t)m + 1;
  }
  step_limit_.assign((size_t)std::max(len, 1), 0);
  for (int s = 0; s + 1 < len; s++) step_limit_[(size_t)s] = limit_[(size_t)(len - s)];
  // Both generators are now as srand(seed) left them: replay the
  // shuffles drawn before.
  skip(skipped);
}

int Shuffler::library_rand() { return rand(); }

template <bool kKeep>
void Shuffler::draw_steps(Mark& at, int* kept) const {
  // Step s of a shuffle (m = len - s) takes the first value below
  // step_limit_[s]. Values come in blocks of 34; a run of them in which no
  // value is refused (nearly all of them: a value is refused with a
  // probability below len / 2^31) is taken at once, checked without a
  // chain from one step to the next.
  const int steps = len_ - 1;
  const int32_t* limit = step_limit_.data();
  int used = at.used;
  int s = 0;
  while (s < steps) {
    if (used == 34) {
      at.stream.next34(at.block);
      used = 0;
    }
    const int n = std::min(34 - used, steps - s);
    const int* v = at.block + used;
    bool refused = false;
    for (int i = 0; i < n; i++) refused |= v[i] >= limit[s + i];
    if (!refused) {
      if (kKeep) memcpy(kept + s, v, (size_t)n * sizeof(int));
      used += n;
      s += n;
      continue;
    }
    // Up to and including the first refused value.
    for (int i = 0; i < n; i++) {
      const int r = at.block[used++];
      if (r >= limit[s]) break;
      if (kKeep) kept[s] = r;
      s++;
    }
  }
  at.used = used;
}

void Shuffler::apply_steps(const int* kept, unsigned char* dst, const unsigned char* src) const {
  // Locals: the byte stores below could alias the members as the compiler
  // sees them, and the members share cache lines with the generator that
  // another thread may be moving on.
  const int len = len_;
  const uint64_t* mod_c = mod_c_.data();
  if (dst != src) memcpy(dst, src, (size_t)len);
  for (int s = 0; s < len - 1; s++) {
    const int i = len - 1 - s;
    const uint64_t m = (uint64_t)i + 1;
    const uint64_t low = mod_c[m] * (uint64_t)(uint32_t)kept[s];
    const int j = (int)(((unsigned __int128)low * m) >> 64);
    const unsigned char t = dst[i];
    dst[i] = dst[j];
    dst[j] = t;
  }
}

void Shuffler::shuffle(unsigned char* dst, const unsigned char* src) {
  if (!own_) {
    // randperm's steps, drawn from the library's rand().
    if (dst != src) memcpy(dst, src, (size_t)len_);
    for (int i = len_ - 1; i > 0; i--) {
      const int m = i + 1;
      int r;
      do {
        r = library_rand();
      } while (r >= limit_[(size_t)m]);
      const int j = r % m;
      const unsigned char t = dst[i];
      dst[i] = dst[j];
      dst[j] = t;
    }
    return;
  }
  shuffle_from_mark(at_, dst, src);
}

void Shuffler::shuffle_from_mark(Mark& m, unsigned char* dst, const unsigned char* src) const {
  if (len_ < 2) {
    if (dst != src) memcpy(dst, src, (size_t)std::max(len_, 0));
    return;
  }
  thread_local std::vector<int> kept;
  if (kept.size() < (size_t)len_) kept.resize((size_t)len_);
  draw_steps<true>(m, kept.data());
  apply_steps(kept.data(), dst, src);
}

void Shuffler::shuffle_from(Mark m, unsigned char* dst, const unsigned char* src) const {
  shuffle_from_mark(m, dst, src);
}

void Shuffler::skip(Mark& m, int64_t count) const {
  if (len_ < 2) return;
  for (int64_t k = 0; k < count; k++) draw_steps<false>(m, nullptr);
}

void Shuffler::skip(int64_t count) {
  if (len_ < 2) return;
  if (own_) {
    skip(at_, count);
    return;
  }
  for (int64_t k = 0; k < count; k++)
    for (int i = len_ - 1; i > 0; i--)
      while (library_rand() >= limit_[(size_t)i + 1]) {
      }
}

}  // namespace permsig
