/*
 * The header's fast path takes lines already in the buffer, and the code here opens the input and
 * refills that buffer. next_slow alternates fill and take_line until a line feed turns up or the
 * input ends, then hands out any unterminated rest. Because fill moves and may reallocate the
 * bytes, a view from an earlier call no longer holds after it.
 */
#include "line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velora {

namespace {
constexpr size_t kInitialBuffer = size_t{1} << 20;
}

LineReader::~LineReader() { close(); }

bool LineReader::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return false;
  }
  attach(fd);
  // This must follow attach, which sets size_hint_ back to 0.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    size_hint_ = static_cast<size_t>(st.st_size);
  return true;
}

void LineReader::attach(int fd) {
  close();
  fd_ = fd;
  buf_.resize(kInitialBuffer);
  pos_ = end_ = scanned_ = 0;
  eof_ = failed_ = false;
  size_hint_ = 0;
}

void LineReader::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

const void* LineReader::memchr_from(size_t from, size_t n) const {
  if (n == 0) return nullptr;
  return std::memchr(buf_.data() + from, '\n', n);
}

bool LineReader::fill() {
  if (eof_) return false;
  // Move the partial line to the front, growing the buffer if it is full.
  if (pos_ > 0) {
    std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
  for (;;) {
    ssize_t k = ::read(fd_, buf_.data() + end_, buf_.size() - end_);
    if (k > 0) {
      end_ += static_cast<size_t>(k);
      return true;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) failed_ = true;
    eof_ = true;
    return false;
  }
}

bool LineReader::next_slow(std::string_view& line) {
  for (;;) {
    // The failed take_line has searched all bytes held, so the next search starts after them. The
    // count is relative to pos_ and stays right when fill moves the partial line.
    scanned_ = end_ - pos_;
    if (!fill()) break;
    if (take_line(line)) return true;
  }
  // End of input: what is left is the last line, if anything.
  scanned_ = 0;
  if (pos_ < end_) {
    line = std::string_view(buf_.data() + pos_, end_ - pos_);
    pos_ = end_;
    return true;
  }
  return false;
}

}  // namespace velora
