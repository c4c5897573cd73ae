// Output of the miners (fim_closed, setmine): common's OutputBuffer whose
// every failed write (a full disk, a closed pipe, a file size limit) throws
// FimError("Error: cannot write WHAT: REASON") at the call that meets it;
// nothing is dropped silently.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "output.h"

namespace fim {

class CheckedOutput {
 public:
  // `fd` stays owned by the caller; `what` names it in messages.
  CheckedOutput(int fd, std::string what, size_t capacity = velora::kBufferCapacity)
      : buf_(fd, capacity), what_(std::move(what)) {}

  void put(char c) {
    if (!buf_.put(c)) fail();
  }
  void put(std::string_view s) {
    if (!buf_.put(s)) fail();
  }
  // Writes what waits, then `n` bytes straight from `data`.
  void write(const char* data, size_t n) {
    if (!buf_.write(data, n)) fail();
  }
  void flush() {
    if (!buf_.flush()) fail();
  }
  // Writes out all waiting bytes but the last `keep`, which wait on.
  void flush_all_but(size_t keep) {
    if (!buf_.flush_all_but(keep)) fail();
  }

  // The buffer itself, for writers that lay out their bytes in place
  // (room/commit); they call check() after a write.
  velora::OutputBuffer& buffer() { return buf_; }
  void check() const {
    if (!buf_.ok()) fail();
  }

 private:
  [[noreturn]] void fail() const;

  velora::OutputBuffer buf_;
  std::string what_;
};

}  // namespace fim
