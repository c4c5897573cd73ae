// Large zero-filled blocks of memory straight from the kernel, backed by
// huge pages where the system allows it, for data that is read at random:
// setaudit's key table (slots and records) and setrank's key arena (read in
// sorted order), and for setmine's text window (megabytes filled at random
// places, then written out). With 4 KiB pages, the page faults and TLB
// misses of such accesses cost more than the accesses themselves.
//
// A block of 2 MiB or more starts on a 2 MiB boundary and its size is a
// multiple of 2 MiB, so that every page of it can be a huge page; a smaller
// block has 4 KiB pages. Pages become resident only when first touched, so
// a block larger than what is used costs address space, not memory. A
// block owns its mapping; moving it passes the mapping on.
#pragma once

#include <cstddef>

namespace velora {

class PageBlock {
 public:
  // No memory.
  PageBlock() = default;
  // A block of at least `size` bytes, all zero (none for size 0). Throws
  // std::bad_alloc if the memory can't be mapped.
  explicit PageBlock(size_t size);
  ~PageBlock();

  // Move only.
  PageBlock(PageBlock&& o) noexcept : p_(o.p_), size_(o.size_) {
    o.p_ = nullptr;
    o.size_ = 0;
  }
  PageBlock& operator=(PageBlock&& o) noexcept;
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;

  // The bytes of the block: nullptr and 0 for a block without memory.
  char* data() const { return static_cast<char*>(p_); }
  size_t size() const { return size_; }

 private:
  void* p_ = nullptr;
  size_t size_ = 0;
};

}  // namespace velora
