// Rewriting of itemset keys into ascending item order, the first stage of
// setrank's normal form (the second is ItemsetList's sort).
//
// An item is an unsigned 32-bit number: a number above 4294967295 is
// reduced modulo 4294967296, one beyond 64 bits is 4294967295. Items are
// sorted ascending, duplicates kept, and written back in plain decimal, so
// leading zeros disappear. Two entry points: `sort_itms` for any text, and
// `write_sorted_items`, the allocation-free form setrank uses for every key
// that matched an itemset grammar.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace setrank {

// Returns the numbers found in `str`, sorted ascending and joined by `sep`
// (as write_container writes them). Numbers are read left to right like an
// unsigned base-10 conversion: blanks before a number are skipped, digits are
// read up to the first non-digit, and reading stops where no number starts.
std::string sort_itms(const std::string& str, const std::string_view& sep);

// Writes the items of `key` sorted, joined by "_" for JSON and by " " for
// plain text (no separator after the last), at `out`; returns the end.
// REQUIRES: `key` is the key group of a match of its grammar (runs of digits
// each followed by one space, or joined by "_" for JSON; not "*"); `out` has
// room for key.size() bytes, which the result never exceeds. `scratch` is
// reused between calls.
char* write_sorted_items(std::string_view key, bool json,
                         std::vector<std::uint32_t>& scratch, char* out);

}  // namespace setrank
