/*
 * Parses CSV with a state machine that runs over a buffer of the file. fill() loads blocks,
 * read_record() copies the fields of one record back to back into text_ and their ends into ends_,
 * and set_fields() cuts that text into fields; next() adds the check of the field count. The
 * unread bytes lie from pos_ to end_, and consumed_ + pos_ is the file offset from which error
 * columns are computed. The constructor reads the first record for the names and the field count,
 * and rewind() returns to the first data row.
 */
#include "csv_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "errors.h"
#include "utf8.h"

namespace setcode {

// Each field starts where the one before it ends: "abcd" with ends 2, 2, 4 gives "ab", "" and
// "cd". The string_views made here point into text and are void once it changes.
void set_fields(Row& row, const std::string& text, const std::vector<size_t>& ends) {
  row.fields.resize(ends.size());
  size_t start = 0;
  for (size_t i = 0; i < ends.size(); ++i) {
    row.fields[i] = std::string_view(text.data() + start, ends[i] - start);
    start = ends[i];
  }
}

std::string place_error(const std::string& path, uint64_t line, uint64_t column,
                        const std::string& what) {
  std::string text = "Error: " + path + ", line " + std::to_string(line);
  if (column) text += ", column " + std::to_string(column);
  return text + ": " + what;
}

namespace {
constexpr size_t kBlock = size_t{1} << 20;
}

// The 8 spare bytes take what fill() keeps in front of a whole new kBlock. ensure() is asked for 4
// bytes at most, so no more than 3 are kept; a larger request would need more room here.
CsvReader::CsvReader(const std::string& path, char delimiter, bool no_header)
    : path_(path), delimiter_(delimiter), no_header_(no_header), buf_(kBlock + 8) {
  // Bytes from 0x80 up stop a run so that take_utf8() checks them, and line breaks so that lines
  // are counted.
  for (int b = 0; b < 256; ++b) {
    const bool common = b == '\r' || b == '\n' || b >= 0x80;
    unquoted_stop_[b] = common || b == static_cast<unsigned char>(delimiter);
    quoted_stop_[b] = common || b == '"';
  }
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw Error("Error: can't open '" + path + "': " + std::strerror(errno));
  Row first;
  if (!read_record(first)) throw Error("Error: " + path + " holds no row");
  first_fields_ = first.fields.size();
  for (size_t i = 0; i < first_fields_; ++i)
    names_.push_back(no_header ? std::to_string(i + 1) : std::string(first.fields[i]));
  // Without a header the first record is data, so next() has to deliver it again.
  if (no_header) rewind();
}

CsvReader::~CsvReader() {
  if (fd_ >= 0) close(fd_);
}

void CsvReader::rewind() {
  if (lseek(fd_, 0, SEEK_SET) != 0)
    throw Error("Error: can't read '" + path_ + "' a second time: " + std::strerror(errno));
  pos_ = end_ = 0;
  eof_ = false;
  consumed_ = line_start_ = 0;
  line_ = 1;
  Row header;
  if (!no_header_) read_record(header);
}

void CsvReader::fail(uint64_t line, uint64_t column, const std::string& what) const {
  throw Error(place_error(path_, line, column, what));
}

bool CsvReader::fill() {
  if (eof_) return false;
  const size_t left = end_ - pos_;
  std::memmove(buf_.data(), buf_.data() + pos_, left);
  // Grows by as much as pos_ drops, so consumed_ + pos_ and with it column() stay the same.
  consumed_ += pos_;
  pos_ = 0;
  end_ = left;
  for (;;) {
    const ssize_t got = read(fd_, buf_.data() + end_, kBlock);
    if (got > 0) {
      end_ += static_cast<size_t>(got);
      return true;
    }
    if (got == 0) {
      eof_ = true;
      return false;
    }
    if (errno != EINTR) throw Error("Error: can't read '" + path_ + "': " + std::strerror(errno));
  }
}

bool CsvReader::ensure(size_t n) {
  while (end_ - pos_ < n)
    if (!fill()) return false;
  return true;
}

void CsvReader::end_line() {
  // ensure() may move the bytes within buf_, so the position is kept as an index. A CR LF split
  // between two blocks still counts as one line end.
  if (buf_[pos_++] == '\r' && ensure(1) && buf_[pos_] == '\n') ++pos_;
  ++line_;
  line_start_ = consumed_ + pos_;
}

void CsvReader::take_utf8() {
  // A sequence has up to 4 bytes and may be split between blocks. Near the end of the file fewer
  // may be left, and the check then runs on those.
  ensure(4);
  const size_t n = utf8::sequence_length(std::string_view(buf_.data() + pos_, end_ - pos_), 0);
  if (n == 0) fail(line_, column(), "invalid UTF-8");
  text_.append(buf_.data() + pos_, n);
  pos_ += n;
}

bool CsvReader::read_record(Row& row) {
  text_.clear();
  ends_.clear();
  enum { kRecordStart, kFieldStart, kUnquoted, kQuoted, kQuoteInQuoted } state = kRecordStart;
  uint64_t quote_line = 0, quote_column = 0;
  for (;;) {
    if (pos_ == end_ && !fill()) {
      if (state == kRecordStart) return false;
      if (state == kQuoted)
        fail(quote_line, quote_column, "a quoted field is not closed by the end of the file");
      // The last record needs no line end. If the file ends in "a," the state is kFieldStart here,
      // and a second, empty field is added.
      ends_.push_back(text_.size());
      break;
    }
    const char c = buf_[pos_];
    if (state == kRecordStart) {
      if (c == '\n' || c == '\r') {  // an empty line is no row
        end_line();
        continue;
      }
      row.line = line_;
      state = kFieldStart;
    }
    if (state == kFieldStart) {
      if (c == '"') {
        quote_line = line_;
        quote_column = column();
        ++pos_;
        state = kQuoted;
        continue;
      }
      state = kUnquoted;
    }
    if (state == kQuoted) {
      size_t i = pos_;
      while (i < end_ && !quoted_stop_[static_cast<unsigned char>(buf_[i])]) ++i;
      text_.append(buf_.data() + pos_, i - pos_);
      pos_ = i;
      if (pos_ == end_) continue;
      const char s = buf_[pos_];
      if (s == '"') {
        ++pos_;
        // Whether this quote closes the field depends on the next byte, which may not be loaded
        // yet, so the next turn of the loop decides: "a""b" gives a"b.
        state = kQuoteInQuoted;
      } else if (s == '\n' || s == '\r') {
        // A line break inside quotes is part of the field, as written.
        text_ += s;
        ++pos_;
        if (s == '\r' && ensure(1) && buf_[pos_] == '\n') {
          text_ += '\n';
          ++pos_;
        }
        ++line_;
        line_start_ = consumed_ + pos_;
      } else {
        take_utf8();
      }
      continue;
    }
    const auto ends_field = [this](char s) { return s == delimiter_ || s == '\n' || s == '\r'; };
    if (state == kUnquoted) {
      size_t i = pos_;
      while (i < end_ && !unquoted_stop_[static_cast<unsigned char>(buf_[i])]) ++i;
      text_.append(buf_.data() + pos_, i - pos_);
      pos_ = i;
      if (pos_ == end_) continue;
      if (!ends_field(buf_[pos_])) {
        take_utf8();
        continue;
      }
    } else if (c == '"') {  // after a quote inside a quoted field: a doubled quote
      text_ += '"';
      ++pos_;
      state = kQuoted;
      continue;
    } else if (!ends_field(c)) {
      fail(line_, column(), "a closing quote must be followed by the delimiter or the line end");
    }
    // A delimiter starts the next field; a line end ends the record.
    ends_.push_back(text_.size());
    if (buf_[pos_] != delimiter_) {
      end_line();
      break;
    }
    ++pos_;
    state = kFieldStart;
  }
  // Left until the record is complete, because text_ may move in memory while it grows.
  set_fields(row, text_, ends_);
  return true;
}

bool CsvReader::next(Row& row) {
  if (!read_record(row)) return false;
  if (row.fields.size() != first_fields_)
    fail(row.line, 0,
         std::to_string(row.fields.size()) + " fields, where the first row has " +
             std::to_string(first_fields_));
  return true;
}

}  // namespace setcode
