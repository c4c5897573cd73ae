// The lines of a collection before its block: the size line, the
// parameters of the run, and in JSON the opening of the itemset object.
#pragma once

#include <cstdint>
#include <string>

#include "collection_form.h"

namespace setmine {

// What the lines before the block say.
struct CollectionParams {
  Form form = Form::kPlain;
  std::string theta;          // the minimum_frequency line
  std::string epsilon;        // the eps line; none when empty
  uint32_t n_transactions = 0;  // support of the size line
  uint32_t min_support = 1;   // of the itemsets written
};

// The text before the block of a collection of `lines` itemset lines.
std::string collection_header(const CollectionParams& p, uint64_t lines);

}  // namespace setmine
