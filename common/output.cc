#include "output.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace velora
