// Shared vocabulary of the itemset collection formats: the count type, the
// metadata constants and two helpers used by the collection tools.
//
// A collection is a text file read line by line (the line feed is the only
// terminator). Metadata lines begin with `meta`; the size line among them
// begins with `sizemeta` and carries the number of itemsets.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

namespace velora {

// Number of itemsets of a collection; support of an itemset.
using count = std::uint64_t;

inline constexpr int meta = 35;  // '#'
inline constexpr std::string_view sizemeta = "# size:";
inline constexpr int sizemetalen = 7;

// Returns the size of the collection in `file`: the number of lines that do
// not begin with '#', or, when `use_metadata` is true and a "# size:" line
// comes first, the number on that line (read as strtoul reads it).
// Throws std::runtime_error (the system's message for errno) if the file
// can't be opened, std::invalid_argument("stoul") if a "# size:" line has no
// number and std::out_of_range("stoul") if the number exceeds 64 bits.
count get_size(const std::string& file, bool use_metadata);

// Writes the values of [b, e) as the standard output stream writes them,
// separated by `sep`; nothing before the first or after the last value.
template <typename It>
std::string write_container(It b, It e, const std::string_view& sep) {
  if (b == e) return std::string();
  std::ostringstream out;
  for (It last = std::prev(e); b != last; ++b) out << *b << sep;
  out << *b;
  return out.str();
}

}  // namespace velora
