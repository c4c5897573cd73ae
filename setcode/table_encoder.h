// A table into transactions: each row one transaction, each non-missing
// cell of a column other than the class column the item "COLUMN=VALUE".
//
// Two passes over the rows. The first counts every column's distinct
// values and tells which columns are numeric (every non-missing value a
// number); it settles the class value and the intervals of the numeric
// columns to cut. The second numbers the items in order of first
// appearance and writes a line per row (item numbers ascending) and its
// label. Memory: the distinct values of the columns, not the rows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "item_dictionary.h"
#include "output.h"
#include "row_source.h"

namespace setcode {

struct TableOptions {
  std::string path;       // the input, for messages
  std::string class_arg;  // -c COLUMN[=VALUE] as given; empty: no class column
  uint32_t bins = 0;      // -b K; 0: no intervals
  std::string missing = "?";  // -m TOKEN
  uint64_t max_rows = UINT32_MAX;
};

// A numeric column with more distinct values than this is warned about
// when it is not cut into intervals.
inline constexpr uint32_t kWarnDistinct = 20;

// Encodes `in` into `dat` (and `labels`, needed when there is a class
// column); the items go into `items`. `note` gets each message for
// standard error (warnings, which value is label 1), with its line end.
// Throws Error.
void encode_table(RowSource& in, const TableOptions& o, ItemDictionary& items,
                  velora::OutputBuffer& dat, velora::OutputBuffer* labels,
                  const std::function<void(const std::string&)>& note);

// Whether `s` is a decimal number (sign, digits with an optional point and
// fraction, an optional exponent); its value into `v`.
bool parse_number(std::string_view s, double* v);

// The first index of each of `bins` intervals of nearly equal counts over
// `counts` (the counts of distinct values in ascending order; more of them
// than `bins`): every interval non-empty, cut where the running count first
// reaches the next multiple of total / bins.
std::vector<size_t> interval_starts(const std::vector<uint64_t>& counts, uint32_t bins);

}  // namespace setcode
