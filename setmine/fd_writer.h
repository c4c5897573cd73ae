// Output to a file descriptor.
//
// FdWriter gathers small pieces in a buffer and hands large blocks straight
// to write(2); every failed write (a full disk, a closed pipe) throws
// FimError("Error: cannot write WHAT: REASON"), nothing is dropped silently.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace setmine {

class FdWriter {
 public:
  static constexpr size_t kBufferSize = size_t{1} << 16;

  // `fd` stays owned by the caller; `what` names it in messages.
  FdWriter(int fd, std::string what);

  void put(char c) {
    if (len_ == kBufferSize) flush();
    buf_[len_++] = c;
  }
  void put(std::string_view s);
  // Writes what is buffered, then `n` bytes at `p`.
  void write(const char* p, size_t n);
  void flush();

 private:
  void write_all(const char* p, size_t n);

  int fd_;
  std::string what_;
  std::unique_ptr<char[]> buf_;
  size_t len_ = 0;
};

}  // namespace setmine
