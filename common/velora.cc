/*
 * Counts a collection's itemsets in one pass over its lines, which a size line, if allowed, cuts
 * short at any point, replacing the count so far.
 */
#include "velora.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "line_reader.h"

namespace velora {

count get_size(const std::string& file, bool use_metadata) {
  LineReader reader;
  if (!reader.open(file)) throw std::runtime_error(std::strerror(errno));
  count size = 0;
  std::string_view line;
  while (reader.next(line)) {
    // The empty test must come before line[0] is read; an empty line counts as an itemset, so the
    // lines "", "1 (3)" and "# x" give 2.
    if (line.empty() || line[0] != meta) {
      ++size;
    } else if (use_metadata && line.substr(0, sizemetalen) == sizemeta) {
      // std::stoul gives strtoul's reading and its two "stoul" errors.
      return std::stoul(std::string(line.substr(sizemetalen)));
    }
  }
  return size;
}

}  // namespace velora
