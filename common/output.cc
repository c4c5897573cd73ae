#include "output.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velora {

bool write_all(int fd, const char* data, size_t len) {
  while (len > 0) {
    const ssize_t k = ::write(fd, data, len);
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += k;
    len -= static_cast<size_t>(k);
  }
  return true;
}

bool write_line(int fd, std::string_view s) {
  char nl = '\n';
  iovec iov[2] = {{const_cast<char*>(s.data()), s.size()}, {&nl, 1}};
  for (;;) {
    const ssize_t k = ::writev(fd, iov, 2);
    if (k >= 0) {
      if (static_cast<size_t>(k) == s.size() + 1) return true;
      // Written in part: finish with plain writes.
      const size_t done = static_cast<size_t>(k);
      if (done < s.size() && !write_all(fd, s.data() + done, s.size() - done))
        return false;
      return write_all(fd, &nl, 1);
    }
    if (errno != EINTR) return false;
  }
}

OutputBuffer::OutputBuffer(int fd, size_t capacity) : fd_(fd), buf_(capacity) {}

bool OutputBuffer::flush() {
  if (used_ != 0 && ok_) ok_ = write_all(fd_, buf_.data(), used_);
  // After a failure the bytes are dropped: they can never be written in
  // order any more.
  used_ = 0;
  return ok_;
}

bool OutputBuffer::put_slow(std::string_view s) {
  if (!flush()) return false;
  if (s.size() < buf_.size()) {
    std::memcpy(buf_.data(), s.data(), s.size());
    used_ = s.size();
    return true;
  }
  ok_ = write_all(fd_, s.data(), s.size());
  return ok_;
}

void OutputBuffer::make_room(size_t n) {
  flush();
  if (n > buf_.size()) buf_.resize(n);
}

}  // namespace velora
