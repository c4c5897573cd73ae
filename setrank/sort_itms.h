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

// The rewriting of one key without allocations on the hot path: appends the
// sorted items of `key` to `out`, joined by "_" for a JSON key (whose "_"
// separators are read as blanks) and by " " for a plain one. `scratch` is
// reused between calls. Returns the number of items.
size_t append_sorted_items(std::string_view key, bool json,
                           std::vector<std::uint32_t>& scratch, std::string& out);

// Appends the decimal digits of `v` to `out`.
void append_decimal(std::uint64_t v, std::string& out);

}  // namespace velora
