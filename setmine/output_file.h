// Output to a file descriptor, and the sample file.
//
// FdWriter gathers small pieces in a buffer and hands large blocks straight
// to write(2); every failed write (a full disk, a closed pipe) throws
// FimError("Error: cannot write WHAT: REASON"), nothing is dropped silently.
// OutputFile creates a file for a FdWriter and, unless finish() succeeded,
// removes it again when it goes out of scope (only if the path still names
// the file created; through a symbolic link the target is emptied), so a
// run that fails half-way leaves no short file behind.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace setmine {

class FdWriter {
 public:
  static constexpr size_t kBufferSize = size_t{1} << 16;

  // `fd` stays owned by the caller; `what` names it in messages.
  FdWriter(int fd, std::string what);

  void put(char c) {
    if (len_ == kBufferSize) flush();
    buf_[len_++] = c;
  }
  void put(std::string_view s);
  // Writes what is buffered, then `n` bytes at `p`.
  void write(const char* p, size_t n);
  void flush();

 private:
  void write_all(const char* p, size_t n);

  int fd_;
  std::string what_;
  std::unique_ptr<char[]> buf_;
  size_t len_ = 0;
};

class OutputFile {
 public:
  // Creates or truncates `path`. Throws FimError if it can't be opened.
  OutputFile(const std::string& path, const std::string& what);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void put(char c) { writer_->put(c); }
  void put(std::string_view s) { writer_->put(s); }
  // Flushes and closes the file; from now on it is kept.
  void finish();

 private:
  std::string path_, what_;
  int fd_ = -1;
  struct stat st_ {};
  bool regular_ = false;
  bool kept_ = false;
  std::unique_ptr<FdWriter> writer_;
};

}  // namespace setmine
