#include "output.h"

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

}  // namespace velora
