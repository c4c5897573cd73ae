/*
 * Builds the text before the itemset lines, copying the frequency and epsilon strings in
 * unchanged.
 */
#include "collection_header.h"

namespace setmine {

std::string collection_header(const CollectionParams& p, uint64_t lines) {
  std::string h = "# size: " + std::to_string(lines) + "\n";
  const bool eps = !p.epsilon.empty();
  if (p.form == Form::kPlain) {
    h += "minimum_frequency: " + p.theta + "\n";
    if (eps) h += "eps: " + p.epsilon + "\n";
  } else {
    // The comma is written only when an eps line follows.
    h += "{\n\t\"params\": {\n\t\tminimum_frequency: " + p.theta + (eps ? ",\n" : "\n");
    if (eps) h += "\t\teps: " + p.epsilon + "\n";
    h += "\t},\n\t\"itemsets\": {\n";
  }
  return h;
}

}  // namespace setmine
