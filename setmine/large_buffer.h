// A large buffer of uninitialised bytes: the text window of the block.
//
// Throws std::bad_alloc when the system gives no memory.
#pragma once

#include <cstddef>
#include <memory>

namespace setmine {

// Memory of a large buffer, taken from the system directly: pages cost
// nothing until touched, and a buffer of megabytes is backed by huge pages
// where the system allows it (one page fault per 2 MB instead of 512).
class LargeBuffer {
 public:
  explicit LargeBuffer(size_t bytes);
  ~LargeBuffer();
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  char* get() const { return data_; }

 private:
  std::unique_ptr<char[]> small_;
  char* map_ = nullptr;
  size_t mapped_ = 0;
  char* data_ = nullptr;
};

}  // namespace setmine
