// Command line of the miner:
//
//   fim_closed MINSUP MAXSUP OUTFILE TRANSFILE
//
// MINSUP and MAXSUP are decimal integers (an optional sign, then digits);
// values beyond the 64-bit range are clamped, which changes no result since
// no support can reach them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fim {

struct Options {
  int64_t min_support = 0;
  int64_t max_support = 0;
  std::string output_path;
  std::string transactions_path;
};

// Parses a decimal integer; nullopt if `text` is not one.
std::optional<int64_t> parse_decimal(std::string_view text);

// Parses argv. Throws FimError on a wrong argument count or a support that
// is not a decimal integer.
Options parse_command_line(int argc, const char* const* argv);

}  // namespace fim
