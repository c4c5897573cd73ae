#include "core_choice.h"

#include "bit_columns.h"

namespace fim {

Core choose_core(const Database& db) {
  // Bit columns cost n_items * n_transactions bits, item lists 32 bits per
  // occurrence: the columns are used when they are no larger than the
  // lists, i.e. from a density of 1/32 on. (Measured on generated data the
  // two cores break even between densities of 3% and 6%; above that the
  // columns win by far.)
  const uint64_t bitmap_bytes = uint64_t{db.n_items} * column_words(db.n_transactions) * 8;
  const uint64_t list_bytes = db.n_occurrences() * 4;
  return bitmap_bytes <= list_bytes ? Core::kBitmap : Core::kLists;
}

}  // namespace fim
