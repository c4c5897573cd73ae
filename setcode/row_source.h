// A table read row by row, whatever its file format: the column names, then
// the rows, each with one field per column and the line it starts on; read
// again from the start with rewind() (the encoder makes two passes). A
// missing cell of a format that marks it (ARFF's "?") comes as an empty
// field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace setcode {

struct Row {
  std::vector<std::string_view> fields;  // valid until the next call of next()
  uint64_t line = 0;                     // where the row starts, from 1
};

class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual const std::vector<std::string>& column_names() const = 0;
  // The next row, false at the end. Throws Error on a malformed row.
  virtual bool next(Row& row) = 0;
  // Back to the first row.
  virtual void rewind() = 0;
};

// Sets `row.fields` to the fields of `text` that end at `ends`, back to back.
void set_fields(Row& row, const std::string& text, const std::vector<size_t>& ends);

// Error text for `what` at a place of the file `path`: its line and, when
// not 0, its column (bytes from 1).
std::string place_error(const std::string& path, uint64_t line, uint64_t column,
                        const std::string& what);

}  // namespace setcode
