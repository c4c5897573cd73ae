// CSV as RFC 4180 writes it, read as python's csv module reads it in its
// strict mode: fields separated by one delimiter byte; a field that starts
// with a double quote is quoted, runs to the next lone quote and may hold
// delimiters, line breaks and doubled quotes (one quote each); a quote
// inside an unquoted field is an ordinary byte; after a closing quote only
// a delimiter or the line end may come. A line ends at CR LF, LF or a lone
// CR; an empty line is no row. The first row names the columns unless
// `no_header`, when columns are named by their numbers from 1 and the
// first row sets their count. Every row must have as many fields as the
// first; every byte of a field must be well-formed UTF-8. Errors name the
// line and the column (bytes from 1).
#pragma once

#include <string>
#include <vector>

#include "row_source.h"

namespace setcode {

class CsvReader : public RowSource {
 public:
  // Opens `path` and reads its first row. Throws Error.
  CsvReader(const std::string& path, char delimiter, bool no_header);
  ~CsvReader() override;

  const std::vector<std::string>& column_names() const override { return names_; }
  bool next(Row& row) override;
  void rewind() override;

 private:
  bool read_record(Row& row);  // any record, header or not
  bool fill();                 // more input after pos_; false at the end
  bool ensure(size_t n);       // at least n bytes after pos_, if the file has them
  void end_line();             // consumes the line end at pos_ (CR LF, LF or CR)
  void take_utf8();            // the sequence at pos_ into the field, or an error
  uint64_t column() const { return consumed_ + pos_ - line_start_ + 1; }
  [[noreturn]] void fail(uint64_t line, uint64_t column, const std::string& what) const;

  std::string path_;
  char delimiter_;
  bool no_header_;
  int fd_ = -1;
  std::vector<char> buf_;
  size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
  uint64_t consumed_ = 0;     // file offset of buf_[0]
  uint64_t line_ = 1;         // line of the byte at pos_
  uint64_t line_start_ = 0;   // file offset where that line starts
  std::string text_;          // the current record's fields, back to back
  std::vector<size_t> ends_;  // where each field of text_ ends
  std::vector<std::string> names_;
  size_t first_fields_ = 0;   // fields of the first record
  bool unquoted_stop_[256];   // bytes that end a run of an unquoted field
  bool quoted_stop_[256];     // and of a quoted one
};

}  // namespace setcode
