// The warning about a collection whose itemset block is not in normal form,
// as far as a reader saw it: a support that rises above the one before it.
// The readers take the first itemset line for the size line and end their
// scans at the first support below a bound, which only holds for a block
// sorted by decreasing support: their counts are off for such a file. At
// most one warning per file, for the first rise.
#pragma once

#include <cstdint>
#include <string_view>

#include "itemset_cursor.h"

namespace setaudit {

// What names a file and its size line in the warning.
struct BlockStart {
  std::string_view file;     // "groundtruth" or "approximation"
  std::string_view path;     // as given on the command line
  std::string_view meaning;  // what the size line's support is
  uint64_t size_line = 0;    // line number of the size line
  uint64_t size = 0;         // its support
};

// Writes the warning about `rise` (a rise of the cursor that read the block
// after the size line of `start`) to standard error, if there is one. A
// support above the size line's says that the size line is not the largest;
// any other, that the line before it is smaller.
void warn_if_not_normal_form(const BlockStart& start, const ItemsetCursor::Rise& rise);

}  // namespace setaudit
