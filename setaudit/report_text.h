// The text of the numbers and strings in the report (and of the reals in
// the progress messages): reals as an output stream in its default state
// writes them, counts in plain decimal, paths as JSON strings. None of the
// routines consults the locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace setaudit {

// Appends `v` as an output stream in its default state writes a double
// (printf's "%g": 6 significant digits, trailing zeros dropped).
void append_real(std::string& out, double v);

// Appends `v` in plain decimal.
void append_count(std::string& out, uint64_t v);

// `v` as append_real writes it.
std::string real_text(double v);

// Appends `s` as a JSON string with its quotes: quote, backslash and control
// characters escaped; bytes that are not valid UTF-8 become U+FFFD, so the
// result is always valid JSON.
void append_json_string(std::string& out, std::string_view s);

}  // namespace setaudit
