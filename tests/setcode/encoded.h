// Running the encoders in a test: their three outputs as text, and the
// transactions read back as sets of item names through PREFIX.items.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "basket_encoder.h"
#include "row_source.h"
#include "table_encoder.h"

namespace setcode_test {

struct Encoded {
  std::string dat, items, labels, notes;
};

Encoded encode(setcode::RowSource& in, const setcode::TableOptions& o);
Encoded encode(const setcode::BasketOptions& o);

// The rows of `e.dat` as sets of names; each line checked to hold item
// numbers ascending, each once, all of them in `e.items`.
std::vector<std::set<std::string>> named_rows(const Encoded& e);

// The names of `e.items` by number, checked to run 1, 2, ... in the order
// in which the numbers first appear in `e.dat`.
std::vector<std::string> item_names(const Encoded& e);

}  // namespace setcode_test
