// Large zero-filled blocks straight from the kernel, backed by huge pages
// where the system allows it. The key table's slots and arena are read at
// random; with 4 KiB pages their page faults and TLB misses cost more than
// the lookups themselves.
#pragma once

#include <cstddef>

namespace setaudit {

class PageBlock {
 public:
  PageBlock() = default;
  // A block of at least `size` bytes, all zero. Throws std::bad_alloc.
  explicit PageBlock(size_t size);
  ~PageBlock();
  PageBlock(PageBlock&& o) noexcept : p_(o.p_), size_(o.size_) {
    o.p_ = nullptr;
    o.size_ = 0;
  }
  PageBlock& operator=(PageBlock&& o) noexcept;
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;

  char* data() const { return static_cast<char*>(p_); }
  size_t size() const { return size_; }

 private:
  void* p_ = nullptr;
  size_t size_ = 0;
};

}  // namespace setaudit
