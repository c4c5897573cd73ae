// Fast line-by-line reading of a file through one large buffer.
//
// A line is the text up to, not including, the next line feed; the last line
// need not end with one, and an empty remainder after the last line feed is
// no line. Nothing else is removed (a carriage return stays in the line).
// Lines are returned as views into the buffer, valid until the next call;
// no allocation happens per line. The buffer grows only for a line longer
// than itself. A read error ends the input like the end of the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velora {

class LineReader {
 public:
  LineReader() = default;
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Opens `path` for reading. Returns false, with errno set, if it can't be
  // opened or is a directory (EISDIR).
  bool open(const std::string& path);

  // Reads from an already open descriptor, which the reader then owns.
  void attach(int fd);

  // Stores the next line in `line`; returns false at the end of the input.
  bool next(std::string_view& line) { return take_line(line) || next_slow(line); }

  // True if reading stopped because of a read error, not the end of file.
  bool failed() const { return failed_; }

  // Size of the file if it is a regular file, else 0 (a hint for callers
  // that reserve memory).
  size_t size_hint() const { return size_hint_; }

  void close();

 private:
  // Takes the next line if its line feed is in the buffer already.
  bool take_line(std::string_view& line) {
    const char* nl = static_cast<const char*>(
        memchr_from(pos_ + scanned_, end_ - (pos_ + scanned_)));
    if (nl == nullptr) return false;
    line = std::string_view(buf_.data() + pos_, nl - (buf_.data() + pos_));
    pos_ = static_cast<size_t>(nl - buf_.data()) + 1;
    scanned_ = 0;
    return true;
  }

  const void* memchr_from(size_t from, size_t n) const;
  bool next_slow(std::string_view& line);
  bool fill();

  int fd_ = -1;
  std::vector<char> buf_;
  size_t pos_ = 0;      // start of the current line
  size_t end_ = 0;      // end of valid data
  size_t scanned_ = 0;  // bytes after pos_ known to hold no line feed
  bool eof_ = false;
  bool failed_ = false;
  size_t size_hint_ = 0;
};

}  // namespace velora
