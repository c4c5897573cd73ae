// Searching a collection forwards for the next line of one grammar: how the
// readers find the theta line, the epsilon line and the size line. Lines
// passed over are ignored, whatever they hold, but counted: the readers
// name lines of the file by their numbers in warnings.
//
// A read error is no end of file (what was read may be cut short): a search
// that runs out of lines because of one ends the run with the file's own
// error line instead of reporting a missing line.
#pragma once

#include <cstdint>
#include <string_view>

#include "line_reader.h"
#include "messages.h"

namespace setaudit {

// Throws InputError(`read_error`) if reading `in` stopped on a read error.
inline void check_read(const velora::LineReader& in, const char* read_error) {
  if (in.failed()) throw InputError(read_error);
}

// Reads lines of `in` until one matches `grammar` (its match in `m`, the
// line in `line`); returns false if the input ends first. `read_error` is
// the error line of the file, thrown if the input ended on a read error.
// `lines` counts the lines read (the number of the matching one, if it
// counted the lines before the search).
template <typename Grammar, typename Match>
bool find_line(velora::LineReader& in, const Grammar& grammar,
               const char* read_error, std::string_view& line, Match& m,
               uint64_t& lines) {
  while (in.next(line)) {
    ++lines;
    if (grammar.match(line, m)) return true;
  }
  check_read(in, read_error);
  return false;
}

}  // namespace setaudit
