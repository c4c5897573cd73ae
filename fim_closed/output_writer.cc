#include "output_writer.h"

#include <unistd.h>

#include <cerrno>

#include "errors.h"

namespace fim {

TidText::TidText(uint32_t n_transactions)
    : text_(size_t{n_transactions} * kSlot) {
  for (uint32_t t = 0; t < n_transactions; ++t) {
    char digits[16];
    int n = 0;
    uint32_t v = t;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    char* s = &text_[size_t{t} * kSlot];
    for (int i = 0; i < n; ++i) s[i] = digits[n - 1 - i];
    s[n] = ',';
    s[kSlot - 1] = static_cast<char>(n + 1);
  }
}

OutputWriter::OutputWriter(int fd, std::string path, const TidText& tids,
                           size_t capacity)
    : fd_(fd), path_(std::move(path)), tids_(tids), buf_(new char[capacity]),
      capacity_(capacity) {}

void OutputWriter::write_out(const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw FimError("Error: cannot write output file '" + path_ +
                     "': " + strerror(errno));
    }
    if (w == 0)
      throw FimError("Error: cannot write output file '" + path_ +
                     "': nothing written");
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void OutputWriter::flush_all() {
  write_out(buf_.get(), len_);
  len_ = 0;
}

// The last byte may be the comma that end_line() still turns into the line
// end, so it stays in the buffer.
void OutputWriter::make_room() {
  if (len_ == 0) return;
  write_out(buf_.get(), len_ - 1);
  buf_[0] = buf_[len_ - 1];
  len_ = 1;
}

}  // namespace fim
