/*
 * Pieces gather in FdWriter's buffer and go to the descriptor through write_all, which turns a
 * failed write into an exception. OutputFile opens the file and lends its descriptor to the
 * writer. Neither destructor flushes, so finish() has to come last; without it the output is
 * discarded.
 */
#include "output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "errors.h"

namespace setmine {

FdWriter::FdWriter(int fd, std::string what)
    : fd_(fd), what_(std::move(what)), buf_(new char[kBufferSize]) {}

void FdWriter::put(std::string_view s) {
  // With 65000 bytes buffered, 536 more still fit and 537 force a flush.
  if (s.size() > kBufferSize - len_) {
    flush();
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
  // Reset before writing, so a flush after a failed one does not send the same bytes again.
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
    // A short write is no error: the loop goes on with the rest.
    p += w;
    n -= static_cast<size_t>(w);
  }
}

OutputFile::OutputFile(const std::string& path, const std::string& what)
    : path_(path), what_(what) {
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0)
    throw fim::FimError("Error: cannot open " + what + ": " + strerror(errno));
  // Stays false for a device or pipe, which the destructor then neither unlinks nor truncates.
  regular_ = fstat(fd_, &st_) == 0 && S_ISREG(st_.st_mode);
  writer_ = std::make_unique<FdWriter>(fd_, what);
}

OutputFile::~OutputFile() {
  if (kept_) return;
  if (regular_) {
    struct stat now;
    if (lstat(path_.c_str(), &now) == 0 && S_ISREG(now.st_mode) &&
        now.st_dev == st_.st_dev && now.st_ino == st_.st_ino)
      unlink(path_.c_str());
    else if (fd_ >= 0 && ftruncate(fd_, 0) != 0) {
      // Nothing more can be done; the failure is being reported anyway.
    }
  }
  if (fd_ >= 0) close(fd_);
}

void OutputFile::finish() {
  writer_->flush();
  const int fd = fd_;
  // Cleared first so that the destructor cannot close the descriptor a second time when close
  // fails.
  fd_ = -1;
  if (close(fd) != 0)
    throw fim::FimError("Error: cannot write " + what_ + ": " + strerror(errno));
  kept_ = true;
}

}  // namespace setmine
