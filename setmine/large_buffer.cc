/*
 * Serves small requests from the heap and larger ones from an aligned mapping.
 */
#include "large_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace setmine {

LargeBuffer::LargeBuffer(size_t bytes) {
  constexpr size_t kHuge = size_t{2} << 20;
  if (bytes < 2 * kHuge) {
    small_.reset(new char[std::max<size_t>(bytes, 1)]);
    data_ = small_.get();
    return;
  }
  // Rounds up and adds a spare huge page for the alignment: 5 MB maps 8 MB, of which 6 stay
  // usable.
  mapped_ = (bytes + 2 * kHuge - 1) / kHuge * kHuge;
  void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  map_ = static_cast<char*>(p);
  data_ = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(map_) + kHuge - 1) / kHuge * kHuge);
  // Only a hint: the buffer works without huge pages too.
  madvise(data_, mapped_ - kHuge, MADV_HUGEPAGE);
}

LargeBuffer::~LargeBuffer() {
  if (map_) munmap(map_, mapped_);
}

}  // namespace setmine
