// Baskets into transactions: each line of the input one transaction, its
// item names separated by the delimiter (by default runs of blanks), each
// name trimmed of blanks (spaces, tabs, carriage returns) and empty names
// skipped; a name given twice in a line counts once, an empty line is an
// empty transaction. One pass; memory: the distinct names.
#pragma once

#include <cstdint>
#include <string>

#include "item_dictionary.h"
#include "output.h"

namespace setcode {

struct BasketOptions {
  std::string path;
  bool blank_delimiter = true;  // names separated by runs of blanks
  char delimiter = ' ';         // else by this byte
  uint64_t max_rows = UINT32_MAX;
};

// Throws Error naming the line (and column) of invalid UTF-8 or of the row
// past max_rows.
void encode_baskets(const BasketOptions& o, ItemDictionary& items, velora::OutputBuffer& dat);

}  // namespace setcode
