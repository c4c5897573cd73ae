// Item numbers back to names, in the files the toolkit writes with
// itemsets: a collection (plain itemset lines "1 2 (5)", JSON itemset lines
// "1_2": 5), fim_closed's -f items (and -f both) output, and permsig's -o
// table (recognised by its header line). Each itemset's numbers are
// replaced by the names of PREFIX.items in the form of name_text.h: plain
// lines keep one space after every name, a JSON key becomes the names
// separated by spaces as a JSON string ("*" stays the empty itemset), the
// table's items column the names separated by spaces. Every other line is
// copied unchanged.
#pragma once

#include <string>
#include <string_view>

#include "item_dictionary.h"

namespace setcode {

// The first columns of the header line of permsig's -o table; later
// columns (log10_p_value, ...) may follow after a tab.
inline constexpr std::string_view kSignificantHeader =
    "items\tsupport\tlabel1\texpected_label1\tp_value";

inline bool is_significant_header(std::string_view line) {
  return line.starts_with(kSignificantHeader) &&
         (line.size() == kSignificantHeader.size() || line[kSignificantHeader.size()] == '\t');
}

// The text of the file at `path` with names for numbers. Throws Error naming
// the line of a number that `items` (read from `items_path`) lacks.
std::string name_itemsets(const ItemNames& items, const std::string& items_path,
                          const std::string& path);

}  // namespace setcode
