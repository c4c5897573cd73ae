// Command line of setmine:
//
//   setmine [-hj] [-t N] [-s SIZE -e EPSILON [-r SEED] [-w SAMPLEFILE]] THETA TRANSFILE
//
// Options are parsed with getopt_long and may also follow the operands; -h,
// --help and --version stop the parsing and ask for the usage text or the
// version. THETA and EPSILON are decimals
// in (0, 1] written as digits with an optional point and fraction (the
// grammar of the parameter lines of a collection), kept as exact fractions
// and as the text given, which goes unchanged into the collection. Every
// support is computed from them in integer arithmetic: the minimum support
// over n transactions is ceil(THETA * n), that of a sample of SIZE
// transactions ceil((THETA - EPSILON / 2) * SIZE).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace setmine {

// A decimal in (0, 1]: numerator / 10^digits.
struct Decimal {
  std::string text;        // as given
  uint64_t numerator = 0;  // < 10^18, or 1 with digits 0 for the value 1
  int digits = 0;          // fraction digits, trailing zeros dropped
};

// The most threads -t takes.
constexpr unsigned kMaxThreads = 4096;

// Fraction digits (trailing zeros aside) a Decimal may have.
constexpr int kMaxFractionDigits = 18;

struct Options {
  bool help = false;       // -h: print usage() and stop
  bool long_help = false;  // --help: print long_usage() and stop
  bool version = false;    // --version: print the version and stop
  bool json = false;  // -j
  bool sample = false;  // -s and -e given
  uint32_t sample_size = 0;
  Decimal theta, epsilon;
  uint64_t seed = 1;
  std::string sample_path;  // -w, empty if not given
  unsigned threads = 1;     // -t; 0: every available core
  std::string transactions_path;
};

// Parses `text` as a decimal in (0, 1]; nullopt if it is not one or has
// more than kMaxFractionDigits significant fraction digits.
std::optional<Decimal> parse_unit_decimal(std::string_view text);

// Parses argv. Throws FimError with the complete message on an unknown
// option, a missing option argument, a wrong operand count, a value out of
// its range, -s without -e (or the reverse), -r or -w without them, and an
// EPSILON / 2 that is not below THETA. With -h, --help or --version nothing
// else is checked.
Options parse_command_line(int argc, char* const* argv);

// The usage text that -h prints.
const char* usage();

// The usage text that --help prints: usage() and the long options.
std::string long_usage();

// ceil(theta * n): the least support whose frequency over n transactions
// reaches theta. At least 1 when n >= 1.
uint32_t min_support(const Decimal& theta, uint32_t n);

// ceil((theta - epsilon / 2) * n): the support the sample is mined at.
// REQUIRES: epsilon / 2 < theta.
uint32_t lowered_min_support(const Decimal& theta, const Decimal& epsilon,
                             uint32_t n);

}  // namespace setmine
