// ARFF tables: a header of "@relation NAME", one "@attribute NAME TYPE" per
// column (keywords in any case; a name in single or double quotes may hold
// blanks) and "@data", then one row per line, values separated by commas,
// blanks around them ignored, a value in single or double quotes may hold
// commas and the escapes \\ \' \" \n \t \r; an unquoted "?" is a missing
// cell (an empty field). Lines starting with "%" and blank lines are
// skipped. The sparse form ("{...}" rows) is refused. Nominal and numeric
// attributes are read alike: as the texts of their values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "line_reader.h"
#include "row_source.h"

namespace setcode {

// Whether the file at `path` starts as an ARFF file: its first line that is
// neither blank nor a "%" comment begins with "@relation", in any case.
bool looks_like_arff(const std::string& path);

class ArffReader : public RowSource {
 public:
  // Opens `path` and reads its header. Throws Error.
  explicit ArffReader(const std::string& path);

  const std::vector<std::string>& column_names() const override { return names_; }
  bool next(Row& row) override;
  void rewind() override;

 private:
  bool next_line(std::string_view& line);
  [[noreturn]] void fail(uint64_t column, const std::string& what) const;

  std::string path_;
  velora::LineReader in_;
  uint64_t line_ = 0;
  uint64_t data_line_ = 0;  // the line of "@data"
  const char* raw_start_ = nullptr;  // where the current line starts, untrimmed
  std::vector<std::string> names_;
  std::string text_;
  std::vector<size_t> ends_;
};

}  // namespace setcode
