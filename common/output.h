// Output to file descriptors, without stdio.
//
// write_all and write_line write their bytes at once (one write call, more
// only if the system writes them partly), so standard output and standard
// error keep their order. OutputBuffer gathers many small pieces into large
// writes; its owner flushes it before anything goes to another descriptor
// that may share the file, which keeps that order too.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace velora {

// Writes all of `data` to `fd`. Returns false on a write error.
bool write_all(int fd, const char* data, size_t len);

inline bool write_all(int fd, std::string_view s) {
  return write_all(fd, s.data(), s.size());
}

// Writes `s` followed by a line feed to `fd` with one write call (more only
// if the system writes it partly). Returns false on a write error.
bool write_line(int fd, std::string_view s);

// Writes `s` to standard error (messages are best effort).
inline void write_err(std::string_view s) { (void)write_all(2, s); }

// Bytes for `fd`, written with write_all whenever `capacity` of them are
// waiting, and by flush(). After a failed write nothing more is written and
// every call reports the failure (false), so a caller may check only now
// and then.
class OutputBuffer {
 public:
  static constexpr size_t kDefaultCapacity = size_t{1} << 20;

  // Allocates the buffer (std::bad_alloc if it can't).
  explicit OutputBuffer(int fd, size_t capacity = kDefaultCapacity);
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Appends `s`. A piece of at least the capacity goes out directly, after
  // the bytes before it.
  bool put(std::string_view s) {
    if (s.size() <= buf_.size() - used_) {
      if (!s.empty()) std::memcpy(buf_.data() + used_, s.data(), s.size());
      used_ += s.size();
      return ok_;
    }
    return put_slow(s);
  }

  // Returns where the next `n` bytes are to be written (writing out what
  // waits, and growing the buffer for an `n` above its capacity, if
  // needed); commit() then takes the bytes up to the given end.
  char* room(size_t n) {
    if (n > buf_.size() - used_) make_room(n);
    return buf_.data() + used_;
  }
  void commit(const char* end) { used_ = static_cast<size_t>(end - buf_.data()); }

  // Writes out every waiting byte. False if this or any earlier write failed.
  bool flush();

  bool ok() const { return ok_; }

 private:
  bool put_slow(std::string_view s);
  void make_room(size_t n);

  int fd_;
  bool ok_ = true;
  size_t used_ = 0;
  std::vector<char> buf_;
};

}  // namespace velora
