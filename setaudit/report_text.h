// The text of the numbers in the report (and of the reals in the progress
// messages): reals as an output stream in its default state writes them,
// counts in plain decimal; the paths are JSON strings (json_text.h). None of
// the routines consults the locale.
#pragma once

#include <cstdint>
#include <string>

namespace setaudit {

// Appends `v` as an output stream in its default state writes a double
// (printf's "%g": 6 significant digits, trailing zeros dropped).
void append_real(std::string& out, double v);

// Appends `v` in plain decimal.
void append_count(std::string& out, uint64_t v);

// `v` as append_real writes it.
std::string real_text(double v);

}  // namespace setaudit
