/*
 * Writes bytes to a descriptor, directly or gathered in OutputBuffer, and carries on after
 * interrupted and partial writes. The buffer writes only through write_out, which keeps the first
 * failure in ok_ and error_ and from then on makes no further write.
 */
#include "output.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velora {

bool write_all(int fd, const char* data, size_t len, size_t piece) {
  while (len > 0) {
    const ssize_t k = ::write(fd, data, std::min(len, piece));
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (k == 0) {
      // Clears a stale errno, so that write_error_reason can tell this case from a real error.
      errno = 0;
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
      // If only the line feed is missing, done equals s.size() and this step is skipped.
      if (done < s.size() && !write_all(fd, s.data() + done, s.size() - done))
        return false;
      return write_all(fd, &nl, 1);
    }
    if (errno != EINTR) return false;
  }
}

std::string write_error_reason(int err) {
  return err == 0 ? std::string("nothing written") : std::string(strerror(err));
}

OutputBuffer::OutputBuffer(int fd, size_t capacity)
    : fd_(fd), capacity_(capacity), buf_(new char[capacity]) {}

bool OutputBuffer::write_out(const char* data, size_t len) {
  if (ok_ && !write_all(fd_, data, len)) {
    ok_ = false;
    error_ = errno;
  }
  return ok_;
}

bool OutputBuffer::flush() {
  write_out(buf_.get(), used_);
  // After a failure the bytes are dropped: they can never be written in
  // order any more.
  used_ = 0;
  return ok_;
}

// Requires keep <= used_. The kept tail may overlap its new place at the front, hence memmove.
bool OutputBuffer::flush_all_but(size_t keep) {
  write_out(buf_.get(), used_ - keep);
  std::memmove(buf_.get(), buf_.get() + used_ - keep, keep);
  used_ = keep;
  return ok_;
}

bool OutputBuffer::put_slow(std::string_view s) {
  // Flushing first keeps the output in order, even when a large s then bypasses the buffer.
  if (!flush()) return false;
  if (s.size() < capacity_) {
    std::memcpy(buf_.get(), s.data(), s.size());
    used_ = s.size();
    return true;
  }
  return write_out(s.data(), s.size());
}

void OutputBuffer::make_room(size_t n) {
  // The held bytes must go out before reset frees their array.
  flush();
  if (n > capacity_) {
    buf_.reset(new char[n]);
    capacity_ = n;
  }
}

}  // namespace velora
