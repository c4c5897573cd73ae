/*
 * Checks that a PageBlock gives zeroed, writable memory of at least the size asked for, aligned to
 * 2 MiB from that size up, and that a move hands the memory over and leaves the source empty.
 */
#include "page_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace {

using setaudit::PageBlock;

TEST(PageBlock, ZeroFilledWritableAndAligned) {
  for (const size_t size : {size_t{1}, size_t{4096}, size_t{100000},
                            size_t{2} << 20, (size_t{5} << 20) + 3}) {
    SCOPED_TRACE(size);
    PageBlock b(size);
    ASSERT_NE(b.data(), nullptr);
    EXPECT_GE(b.size(), size);
    if (size >= (size_t{2} << 20)) {  // large blocks lie on huge-page boundaries
      EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) % (size_t{2} << 20), 0u);
    }
    // A step just under 4096 bytes reaches every 4096-byte page without reading each byte.
    for (size_t i = 0; i < size; i += 4093) EXPECT_EQ(b.data()[i], 0);
    b.data()[size - 1] = 7;
    EXPECT_EQ(b.data()[size - 1], 7);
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

}  // namespace
