// Rewriting of itemset keys into ascending item order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velora {

// Returns the numbers found in `str`, sorted ascending and joined by `sep`
// (as write_container writes them). Numbers are read left to right like an
// unsigned base-10 conversion: blanks before a number are skipped, digits are
// read up to the first non-digit, and reading stops where no number starts.
// Each number is an unsigned 32-bit item: above 4294967295 it is reduced
// modulo 4294967296, and beyond 64 bits it is 4294967295.
std::string sort_itms(const std::string& str, const std::string_view& sep);

// The same rewriting for a key that matched an itemset grammar (runs of
// digits each followed by one space, or joined by "_" for JSON), without
// allocations: writes the sorted items, joined by "_" for JSON and by " "
// for plain text (no separator after the last), at `out` and returns the end.
// REQUIRES: `out` has room for key.size() bytes (an item is never written
// longer than it was read). `scratch` is reused between calls.
char* write_sorted_items(std::string_view key, bool json,
                         std::vector<std::uint32_t>& scratch, char* out);

// Writes the decimal digits of `v` at `out` and returns the end (at most 20).
char* write_decimal(std::uint64_t v, char* out);

}  // namespace velora
