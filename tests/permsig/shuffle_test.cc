// The fast shuffles against the C library: RandStream replays rand(), and
// Shuffler draws exactly the shuffles of randperm.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "labels.h"
#include "rand_stream.h"
#include "shuffle.h"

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

}  // namespace
