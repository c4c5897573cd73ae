/*
 * Buffers small pieces and writes them out in call order; the destructor writes nothing, so the
 * last put needs a flush.
 */
#include "fd_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "errors.h"

namespace setmine {

FdWriter::FdWriter(int fd, std::string what)
    : fd_(fd), what_(std::move(what)), buf_(new char[kBufferSize]) {}

void FdWriter::put(std::string_view s) {
  if (s.size() > kBufferSize - len_) {
    flush();
    // Exactly kBufferSize bytes still fit the emptied buffer.
    if (s.size() > kBufferSize) {
      write_all(s.data(), s.size());
      return;
    }
  }
  std::memcpy(buf_.get() + len_, s.data(), s.size());
  len_ += s.size();
}

void FdWriter::write(const char* p, size_t n) {
  flush();
  write_all(p, n);
}

void FdWriter::flush() {
  const size_t n = len_;
  // Reset first, so that the bytes of a failed write are not sent again by a later flush.
  len_ = 0;
  write_all(buf_.get(), n);
}

void FdWriter::write_all(const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw fim::FimError("Error: cannot write " + what_ + ": " + strerror(errno));
    }
    if (w == 0) throw fim::FimError("Error: cannot write " + what_ + ": nothing written");
    // write(2) may accept fewer bytes than asked.
    p += w;
    n -= static_cast<size_t>(w);
  }
}

}  // namespace setmine
