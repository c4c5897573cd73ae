// Command line of the miner:
//
//   fim_closed [-h] [-f tids|items|both] [-l BYTES] [-t N] MINSUP MAXSUP
//              OUTFILE TRANSFILE
//
// Also `fim_closed --help` and `fim_closed --version`, which need no operands.
// Options come before the operands; from the first operand on everything
// is an operand, and so is an argument that reads as a negative number.
// MINSUP and MAXSUP are decimal integers (an optional sign, then digits;
// values beyond the 64-bit range are clamped, which changes no result since
// no support can reach them) or percentages of the number of transactions
// ("5%", "0.5%"): a MINSUP percentage rounds up, a MAXSUP one down. A
// percentage is an exact fraction in 64 bits: at most 17 digits after the
// point (trailing zeros aside) and 19 from its first digit that is not 0.
// OUTFILE "-" is standard output. -l BYTES, a string of decimal digits,
// is the most the run may write to OUTFILE (beyond 2^64 - 1 it is clamped,
// a size no output can reach). -t N mines on N threads, 0 on every
// available core, never on more threads than there are available cores
// (default 1); the output is the same for every N.
// -f packed is the binary form of the tids for the toolkit's own readers
// (output_writer.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "output_writer.h"

namespace fim {

// A support as given: an absolute number, or the exact fraction
// numerator / denominator of the number of transactions.
struct SupportArg {
  int64_t value = 0;       // the number, when !percent
  bool percent = false;
  uint64_t numerator = 0;  // percentage digits without the point
  uint64_t denominator = 1;  // 100 * 10^(digits after the point)

  // The support over n transactions, a fraction rounded up or down.
  int64_t resolve(uint32_t n, bool round_up) const;
};

struct Options {
  bool help = false;       // -h: print usage() and stop
  bool long_help = false;  // --help: print long_usage() and stop
  bool version = false;    // --version: print the version and stop
  Format format = Format::kTids;
  uint64_t output_limit = OutputWriter::kNoLimit;  // -l
  int threads = 1;  // -t as given: 0 is every available core
  SupportArg min_support;
  SupportArg max_support;
  std::string min_text, max_text;  // as given, for messages
  std::string output_path;
  std::string transactions_path;
};

// Parses a decimal integer; nullopt if `text` is not one.
std::optional<int64_t> parse_decimal(std::string_view text);

// Parses a support: a decimal integer or a percentage; nullopt otherwise.
std::optional<SupportArg> parse_support(std::string_view text);

// Parses a byte count: decimal digits only; nullopt otherwise.
std::optional<uint64_t> parse_byte_count(std::string_view text);

// Largest thread count -t takes.
constexpr int kMaxThreads = 4096;

// Parses argv. Throws FimError on an unknown option or output format, a
// -l value that is no byte count, a -t value that is no thread count, a wrong operand count or a support that is
// neither. With -h, --help or --version the operands are not needed.
Options parse_command_line(int argc, const char* const* argv);

// The usage text that -h prints.
const char* usage();

// The usage text that --help prints: usage() and the long options.
std::string long_usage();

// The support range of the command line over n transactions. Throws
// FimError when MINSUP lies above MAXSUP.
void resolve_supports(const Options& o, uint32_t n, int64_t* min_support,
                      int64_t* max_support);

}  // namespace fim
