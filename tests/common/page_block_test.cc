#include "page_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <utility>

namespace {

using velora::PageBlock;

TEST(PageBlock, ZeroFilledWritableAndAligned) {
  for (const size_t size : {size_t{1}, size_t{4096}, size_t{100000},
                            size_t{2} << 20, (size_t{5} << 20) + 3}) {
    SCOPED_TRACE(size);
    PageBlock b(size);
    ASSERT_NE(b.data(), nullptr);
    EXPECT_GE(b.size(), size);
    // Large blocks are whole huge pages on huge-page boundaries, small ones
    // whole small pages.
    const size_t page = size >= (size_t{2} << 20) ? size_t{2} << 20 : 4096;
    EXPECT_EQ(b.size() % page, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) % page, 0u);
    for (size_t i = 0; i < size; i += 4093) EXPECT_EQ(b.data()[i], 0);
    // Every byte of the size it reports is there.
    b.data()[b.size() - 1] = 7;
    EXPECT_EQ(b.data()[b.size() - 1], 7);
  }
}

TEST(PageBlock, MovesOwnership) {
  PageBlock a(10000);
  a.data()[0] = 1;
  PageBlock b(std::move(a));
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(b.data()[0], 1);
  PageBlock c;
  c = std::move(b);
  EXPECT_EQ(c.data()[0], 1);
  EXPECT_EQ(PageBlock(0).data(), nullptr);
}

TEST(PageBlock, ImpossibleSizeThrowsBadAlloc) {
  EXPECT_THROW(PageBlock(SIZE_MAX), std::bad_alloc);
  EXPECT_THROW(PageBlock(SIZE_MAX / 2), std::bad_alloc);  // beyond the address space
}

}  // namespace
