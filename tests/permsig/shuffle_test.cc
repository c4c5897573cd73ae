// The fast shuffles against the C library: RandStream replays rand(), and
// Shuffler draws exactly the shuffles of randperm.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "labels.h"
#include "rand_stream.h"
#include "shuffle.h"

using namespace permsig;

namespace {

TEST(RandStream, ReplaysTheLibraryGenerator) {
  // 0 acts as 1; seeds of 2^31 and more start the seeding word negative.
  for (unsigned seed : {0u, 1u, 2u, 271828u, 1245332180u, 2147483647u, 2147483648u, 4294967295u}) {
    ASSERT_TRUE(RandStream::matches_library(seed)) << seed;
    RandStream mine(seed);
    srand(seed);
    int differ = 0;
    for (int k = 0; k < 200000; k++) differ += mine.next() != rand();
    EXPECT_EQ(differ, 0) << seed;
  }
}

TEST(Shuffler, DrawsTheShufflesOfRandperm) {
  for (int len : {0, 1, 2, 3, 17, 1000}) {
    std::vector<unsigned char> src((size_t)len + 1);
    for (int i = 0; i < len; i++) src[(size_t)i] = (unsigned char)(i * 37 % 2);
    for (unsigned seed : {7u, 3847045677u}) {
      for (int skip : {0, 1, 3}) {
        Shuffler fast(len, seed, skip);
        srand(seed);
        std::vector<unsigned char> want((size_t)len + 1), got((size_t)len + 1);
        for (int k = 0; k < skip; k++) randperm(want.data(), src.data(), len);
        for (int k = 0; k < 20; k++) {
          randperm(want.data(), src.data(), len);
          fast.shuffle(got.data(), src.data());
          ASSERT_EQ(got, want) << "len " << len << " seed " << seed << " skip " << skip << " shuffle " << k;
        }
      }
    }
  }
}

TEST(RandStream, BlocksOfValuesFollowTheSequence) {
  // next34 after any number of single values, and single values after it.
  for (int before : {0, 1, 5, 33, 34, 35}) {
    RandStream single(99), mixed(99);
    for (int k = 0; k < before; k++) ASSERT_EQ(mixed.next(), single.next());
    int block[34];
    for (int round = 0; round < 4; round++) {
      mixed.next34(block);
      for (int k = 0; k < 34; k++) ASSERT_EQ(block[k], single.next()) << before << " " << round << " " << k;
      ASSERT_EQ(mixed.next(), single.next());
    }
  }
}

// randperm's shuffles of `len` distinct-looking labels (i mod 251), so that
// any change in the positions shows.
std::vector<std::vector<unsigned char>> library_shuffles(int len, unsigned seed, int count) {
  std::vector<unsigned char> src((size_t)len + 1);
  for (int i = 0; i < len; i++) src[(size_t)i] = (unsigned char)(i % 251);
  srand(seed);
  std::vector<std::vector<unsigned char>> out;
  for (int k = 0; k < count; k++) {
    out.emplace_back((size_t)len + 1);
    randperm(out.back().data(), src.data(), len);
  }
  return out;
}

TEST(Shuffler, SkipsAndMarksKeepEveryShuffleInItsPlace) {
  // Length 100000 draws about one rejected value per shuffle, so passing
  // over shuffles must count the redrawn values as randperm does.
  for (int len : {2, 3, 300, 100000}) {
    const unsigned seed = 271828;
    const int count = len > 1000 ? 8 : 40;
    const auto want = library_shuffles(len, seed, count);
    std::vector<unsigned char> src((size_t)len + 1);
    for (int i = 0; i < len; i++) src[(size_t)i] = (unsigned char)(i % 251);
    std::vector<unsigned char> got((size_t)len + 1);
    // Every other shuffle passed over, the rest drawn from marks taken in
    // order and drawn afterwards in reverse order.
    Shuffler fast(len, seed, 0);
    ASSERT_TRUE(fast.marks_work());
    std::vector<std::pair<int, Shuffler::Mark>> marks;
    for (int k = 0; k < count; k++) {
      if (k % 2 == 0) {
        fast.skip(1);
        continue;
      }
      marks.emplace_back(k, fast.mark());
      fast.skip(1);
    }
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
      fast.shuffle_from(it->second, got.data(), src.data());
      ASSERT_EQ(got, want[(size_t)it->first]) << "len " << len << " shuffle " << it->first;
    }
    // Runs of skipped shuffles, then drawing on.
    Shuffler again(len, seed, 1);
    again.skip(count / 2 - 2);
    again.shuffle(got.data(), src.data());
    ASSERT_EQ(got, want[(size_t)count / 2 - 1]) << "len " << len;
    // A mark moved on by itself, as another process holding only the mark
    // of the first shuffle would: every later shuffle in its place, and the
    // generator itself left where it was.
    Shuffler held(len, seed, 0);
    const Shuffler::Mark first = held.mark();
    for (int k : {0, 1, count / 2, count - 1}) {
      Shuffler::Mark m = first;
      held.skip(m, k);
      held.shuffle_from(m, got.data(), src.data());
      ASSERT_EQ(got, want[(size_t)k]) << "len " << len << " mark moved by " << k;
    }
    held.shuffle(got.data(), src.data());
    ASSERT_EQ(got, want[0]) << "len " << len;
  }
}

}  // namespace
