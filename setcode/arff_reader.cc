/*
 * Reads a dense ARFF table row by row. The constructor consumes the header up to "@data", leaving
 * the stream at the first row; next() then splits one line per call, and rewind() returns to that
 * same position for another pass. Header and rows both come through next_line(), which keeps the
 * line number used in error messages. A row must have as many values as the header has attributes.
 */
#include "arff_reader.h"

#include <cerrno>
#include <cstring>

#include "errors.h"
#include "utf8.h"

namespace setcode {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (is_blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Whether `s` starts with the keyword `word` (any case) and a blank or its end.
bool keyword(std::string_view s, std::string_view word) {
  if (s.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if ((s[i] >= 'A' && s[i] <= 'Z' ? s[i] | 0x20 : s[i]) != word[i]) return false;
  return s.size() == word.size() || is_blank(s[word.size()]);
}

// Reads a quoted value at s[i] (the quote): its text into `out`; returns the
// index after the closing quote, or npos when it is not closed.
size_t read_quoted(std::string_view s, size_t i, std::string& out) {
  const char quote = s[i];
  for (++i; i < s.size(); ++i) {
    const char c = s[i];
    if (c == quote) return i + 1;
    if (c == '\\' && i + 1 < s.size()) {
      const char e = s[++i];
      // An escaped character other than n, t or r stands for itself, which covers quotes and the
      // backslash. Doubling a quote is no escape: the first one closes the value.
      out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
      continue;
    }
    out += c;
  }
  return std::string_view::npos;
}

}  // namespace

// A file that can't be opened, or holds only blank lines and comments, gives false.
bool looks_like_arff(const std::string& path) {
  velora::LineReader in;
  if (!in.open(path)) return false;
  std::string_view line;
  while (in.next(line)) {
    line = trim(line);
    if (line.empty() || line[0] == '%') continue;
    return keyword(line, "@relation");
  }
  return false;
}

ArffReader::ArffReader(const std::string& path) : path_(path) {
  if (!in_.open(path)) throw Error("Error: can't open '" + path + "': " + std::strerror(errno));
  std::string_view line;
  bool relation = false;
  while (next_line(line)) {
    if (!relation) {
      if (!keyword(line, "@relation")) fail(0, "expected @relation");
      relation = true;
      continue;
    }
    if (keyword(line, "@data")) {
      data_line_ = line_;
      if (names_.empty()) fail(0, "@data before any @attribute");
      return;
    }
    if (!keyword(line, "@attribute")) fail(0, "expected @attribute or @data");
    // 10 is the length of "@attribute".
    std::string_view rest = trim(line.substr(10));
    std::string name;
    size_t after;
    if (!rest.empty() && (rest[0] == '\'' || rest[0] == '"')) {
      after = read_quoted(rest, 0, name);
      if (after == std::string_view::npos) fail(0, "the attribute's name is not closed by a quote");
    } else {
      after = 0;
      while (after < rest.size() && !is_blank(rest[after])) ++after;
      name = rest.substr(0, after);
    }
    // The type must be present, but its text is not examined or kept.
    if (name.empty() || trim(rest.substr(after)).empty())
      fail(0, "expected @attribute NAME TYPE");
    names_.push_back(name);
  }
  fail(0, "the header ends without @data");
}

void ArffReader::fail(uint64_t column, const std::string& what) const {
  throw Error(place_error(path_, line_, column, what));
}

// The next line that is neither blank nor a comment, trimmed; checked as
// UTF-8.
bool ArffReader::next_line(std::string_view& line) {
  while (in_.next(line)) {
    ++line_;
    // The check runs before comments are skipped, so invalid bytes in a comment are an error too.
    for (size_t i = 0; i < line.size();) {
      const size_t n = utf8::sequence_length(line, i);
      if (n == 0) fail(i + 1, "invalid UTF-8");
      i += n;
    }
    raw_start_ = line.data();
    const std::string_view t = trim(line);
    if (t.empty() || t[0] == '%') continue;
    line = t;
    return true;
  }
  // The end of the input and a failed read both end the loop; only the first may pass as the end
  // of the table.
  if (in_.failed()) throw Error("Error: can't read '" + path_ + "'");
  return false;
}

void ArffReader::rewind() {
  in_.close();
  if (!in_.open(path_)) throw Error("Error: can't open '" + path_ + "': " + std::strerror(errno));
  std::string_view line;
  line_ = 0;
  while (line_ < data_line_ && in_.next(line)) ++line_;
}

bool ArffReader::next(Row& row) {
  std::string_view line;
  if (!next_line(line)) return false;
  row.line = line_;
  // Columns are counted in the line as read, before trimming.
  const size_t indent = static_cast<size_t>(line.data() - raw_start_);
  if (line[0] == '{') fail(indent + 1, "sparse ARFF rows are not supported");
  // The values are joined in `text_`, and `ends_` holds where each one stops: the row a,?,'b c'
  // gives the text "ab c" and the ends 1, 1, 4. The missing cell shows as an end equal to the one
  // before it.
  text_.clear();
  ends_.clear();
  size_t i = 0;
  for (;;) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i < line.size() && (line[i] == '\'' || line[i] == '"')) {
      const size_t open = i;
      i = read_quoted(line, i, text_);
      if (i == std::string_view::npos) fail(indent + open + 1, "a quoted value is not closed");
      while (i < line.size() && is_blank(line[i])) ++i;
      if (i < line.size() && line[i] != ',')
        fail(indent + i + 1, "a closing quote must be followed by a comma or the line end");
    } else {
      size_t end = i;
      while (end < line.size() && line[end] != ',') ++end;
      const std::string_view value = trim(line.substr(i, end - i));
      // Only an unquoted ? is dropped; a quoted one was copied as text above.
      if (value != "?") text_.append(value);
      i = end;
    }
    ends_.push_back(text_.size());
    if (i >= line.size()) break;
    // After a trailing comma `i` equals the line's size, and the loop runs once more to record an
    // empty last value: "a," has two.
    ++i;  // the comma
  }
  if (ends_.size() != names_.size())
    fail(0, std::to_string(ends_.size()) + " values, where the header has " +
                std::to_string(names_.size()) + " attributes");
  set_fields(row, text_, ends_);
  return true;
}

}  // namespace setcode
