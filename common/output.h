// Output to file descriptors, without stdio: the one write loop and the one
// output buffer of every program.
//
// write_all hands the system at most kWritePiece (8 MB) bytes per write call
// and goes on after an interrupted or partial write, so a caller's block of
// any size goes out whole. OutputBuffer gathers small pieces into writes of
// kBufferCapacity (1 MB) bytes. Measured here (docs/measurements.md,
// bench/common/write_pieces_bench.cc): a buffer of 1 MB, which stays in the
// cache while it fills, beats 4 MB and 8 MB buffers in whole programs, while
// a block already made (setmine's windows) goes out 2-3% faster in whole
// pieces of up to 8 MB than cut into 1 MB pieces.
//
// write_line writes its bytes at once (one write call, more only if the
// system writes them partly), so standard output and standard error keep
// their order. OutputBuffer gathers many small pieces into writes of
// kBufferCapacity bytes; its owner flushes it before anything goes to another
// descriptor that may share the file, which keeps that order too.
//
// A failed write leaves errno as the system set it, or 0 if the system
// wrote nothing without an error; write_error_reason() says which in words.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace velora {

// The largest number of bytes one write call is given.
inline constexpr size_t kWritePiece = size_t{8} << 20;

// The size of an output buffer unless its owner says otherwise.
inline constexpr size_t kBufferCapacity = size_t{1} << 20;

// Writes all of `data` to `fd`, at most `piece` bytes per write call.
// Returns false on a write error (errno as above).
// REQUIRES: piece >= 1.
bool write_all(int fd, const char* data, size_t len, size_t piece = kWritePiece);

inline bool write_all(int fd, std::string_view s) {
  return write_all(fd, s.data(), s.size());
}

// Writes `s` followed by a line feed to `fd` with one write call (more only
// if the system writes it partly). Returns false on a write error.
bool write_line(int fd, std::string_view s);

// Writes `s` to standard error (messages are best effort).
inline void write_err(std::string_view s) { (void)write_all(2, s); }

// The reason of a failed write in words, from its errno `err`:
// strerror(err), or "nothing written" for 0.
std::string write_error_reason(int err);

// Bytes for `fd`, written with write_all whenever `capacity` of them are
// waiting, and by flush(). After a failed write nothing more is written and
// every call reports the failure (false), so a caller may check only now
// and then; error() keeps the failed write's errno.
class OutputBuffer {
 public:
  static constexpr size_t kDefaultCapacity = kBufferCapacity;

  // Allocates the buffer, uninitialised (std::bad_alloc if it can't).
  // REQUIRES: capacity >= 1.
  explicit OutputBuffer(int fd, size_t capacity = kDefaultCapacity);
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Appends `s`. A piece of at least the capacity goes out directly, after
  // the bytes before it.
  bool put(std::string_view s) {
    if (s.size() <= capacity_ - used_) {
      if (!s.empty()) std::memcpy(buf_.get() + used_, s.data(), s.size());
      used_ += s.size();
      return ok_;
    }
    return put_slow(s);
  }
  bool put(char c) {
    if (used_ == capacity_) flush();
    buf_[used_++] = c;
    return ok_;
  }

  // Writes what waits, then `n` bytes straight from `data`: a block laid
  // out in the caller's memory goes out without a copy.
  bool write(const char* data, size_t n) {
    flush();
    return write_out(data, n);
  }

  // Returns where the next `n` bytes are to be written (writing out what
  // waits, and growing the buffer for an `n` above its capacity, if
  // needed); commit() then takes the bytes up to the given end.
  char* room(size_t n) {
    if (n > capacity_ - used_) make_room(n);
    return buf_.get() + used_;
  }
  void commit(const char* end) { used_ = static_cast<size_t>(end - buf_.get()); }

  // The bytes waiting: a writer may still change them before they go out.
  char* begin() const { return buf_.get(); }
  size_t size() const { return used_; }
  size_t capacity() const { return capacity_; }

  // Writes out every waiting byte. False if this or any earlier write failed.
  bool flush();
  // Writes out all waiting bytes but the last `keep`, which then wait at
  // the start of the buffer. REQUIRES: keep <= size().
  bool flush_all_but(size_t keep);

  bool ok() const { return ok_; }
  // errno of the failed write (0: nothing written), 0 while ok().
  int error() const { return error_; }

 private:
  bool put_slow(std::string_view s);
  void make_room(size_t n);
  bool write_out(const char* data, size_t len);

  int fd_;
  bool ok_ = true;
  int error_ = 0;
  size_t used_ = 0;
  size_t capacity_;
  std::unique_ptr<char[]> buf_;  // not zero-filled: untouched pages cost nothing
};

}  // namespace velora
