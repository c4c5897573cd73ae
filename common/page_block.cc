#include "page_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace velora {

namespace {
constexpr size_t kHuge = size_t{2} << 20;
}

PageBlock::PageBlock(size_t size) {
  if (size == 0) return;
  if (size < kHuge) {
    const size_t page = 4096;
    size_ = (size + page - 1) / page * page;
    p_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p_ == MAP_FAILED) {
      p_ = nullptr;
      size_ = 0;
      throw std::bad_alloc();
    }
    return;
  }
  // Map one huge page more than needed and trim both ends, so that the block
  // is aligned to huge pages.
  if (size > SIZE_MAX - 2 * kHuge) throw std::bad_alloc();
  size_ = (size + kHuge - 1) / kHuge * kHuge;
  const size_t mapped = size_ + kHuge;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) {
    size_ = 0;
    throw std::bad_alloc();
  }
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHuge - 1) / kHuge * kHuge;
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = aligned + size_;
  if (start + mapped > end) munmap(reinterpret_cast<void*>(end), start + mapped - end);
  p_ = reinterpret_cast<void*>(aligned);
  madvise(p_, size_, MADV_HUGEPAGE);  // a hint; without it the block still works
}

PageBlock::~PageBlock() {
  if (p_ != nullptr) munmap(p_, size_);
}

PageBlock& PageBlock::operator=(PageBlock&& o) noexcept {
  if (this != &o) {
    if (p_ != nullptr) munmap(p_, size_);
    p_ = o.p_;
    size_ = o.size_;
    o.p_ = nullptr;
    o.size_ = 0;
  }
  return *this;
}

}  // namespace velora
