/*
 * Turns the argument vector into an Options value and, once the transaction count is known, its
 * supports into absolute numbers. Options are read first, then exactly four operands. Each support
 * goes through parse_support, which keeps a percentage as an exact fraction because the number of
 * transactions is not known at that point; resolve_supports rounds it later. Malformed input comes
 * back from the parse helpers as nullopt, and parse_command_line turns that into a FimError naming
 * the argument.
 */
#include "command_line.h"

#include <getopt.h>

#include <algorithm>

#include "cli.h"
#include "number_args.h"
#include "errors.h"

namespace fim {

namespace {

constexpr const char* kSynopsis =
    "fim_closed [-h] [-f tids|items|both] [-l BYTES] MINSUP MAXSUP OUTFILE "
    "TRANSFILE";

// Reads a percentage "WHOLE.FRACTION%": digits, an optional point and more
// digits, then "%"; at least one digit. False for any other text.
bool read_percentage(std::string_view text, numarg::Decimal* d) {
  if (text.empty() || text.back() != '%') return false;
  text.remove_suffix(1);
  return numarg::read_decimal(text, d) == text.size() && d->has_digits();
}

}  // namespace

std::optional<int64_t> parse_decimal(std::string_view text) {
  // Beyond the 64-bit range a support is clamped: no support reaches it.
  numarg::Whole w;
  if (!numarg::parse_whole(text, true, &w)) return std::nullopt;
  int64_t v;
  // When the value does not fit, the sign alone picks the bound to clamp to.
  if (w.to_int64(&v)) return v;
  return w.negative ? INT64_MIN : INT64_MAX;
}

std::optional<SupportArg> parse_support(std::string_view text) {
  SupportArg s;
  if (text.empty() || text.back() != '%') {
    const auto v = parse_decimal(text);
    if (!v) return std::nullopt;
    s.value = *v;
    return s;
  }
  // The value is kept exact: digits over 100 * 10^(fraction digits).
  // 100 * 10^17 and any 19 digits still fit 64 bits.
  numarg::Decimal d;
  if (!read_percentage(text, &d) || d.scale > 17 || d.significant > 19) return std::nullopt;
  s.percent = true;
  s.denominator = 100;
  // With "0.5%" the scale is 1, so the denominator becomes 1000 and the fraction 5/1000.
  for (size_t i = 0; i < d.scale; ++i) s.denominator *= 10;
  s.numerator = d.mantissa;
  return s;
}

std::optional<uint64_t> parse_byte_count(std::string_view text) {
  // Digits only; beyond 2^64 - 1 clamped, a size no output reaches.
  numarg::Whole w;
  if (!numarg::parse_whole(text, false, &w)) return std::nullopt;
  return w.overflow ? UINT64_MAX : w.magnitude;
}

int64_t SupportArg::resolve(uint32_t n, bool round_up) const {
  if (!percent) return value;
  // The 128-bit result matters for percentages far above 100%: a 19-digit numerator over 100,
  // times a large n, exceeds INT64_MAX and is clamped rather than mangled by the cast. 5/1000 of
  // 300 transactions is 1.5, giving 2 rounded up and 1 rounded down.
  const unsigned __int128 q = numarg::scale_fraction(numerator, denominator, n, round_up);
  return q > static_cast<unsigned __int128>(INT64_MAX) ? INT64_MAX
                                                        : static_cast<int64_t>(q);
}

// Scans options until getopt reports the end or a negative number turns up, then takes the
// operands from `next` on. The scan works through getopt's globals (optind, opterr, optopt,
// optarg), so two threads must not run it at once.
Options parse_command_line(int argc, const char* const* argv) {
  Options o;
  // glibc's getopt: optind 0 restarts the scan, so the parser can be used
  // more than once; diagnostics are ours. The argument vector is only
  // read (a leading "+" keeps getopt from permuting it).
  optind = 0;
  opterr = 0;
  char* const* args = const_cast<char* const*>(argv);
  int next = 1;  // the argument getopt looks at next
  for (;;) {
    // getopt would take "-5" for an option, so this check comes before each call. For "-t 4 -5 10
    // out in" next is 3 after -t, the loop stops there and four operands are left.
    if (next < argc && cli::is_negative_number(argv[next])) break;
    const int c = getopt_long(argc, args, "+:hf:l:t:", cli::kLongOptions, nullptr);
    if (c == -1) {
      next = optind;
      break;
    }
    next = optind;
    // Returns before the operand count is checked, so a help or version request works alone; a bad
    // option ahead of it still throws first.
    if (cli::text_request(c, &o.help, &o.long_help, &o.version)) return o;
    switch (c) {
      case 'f': {
        const std::string_view f = optarg;
        if (f == "tids")
          o.format = Format::kTids;
        else if (f == "items")
          o.format = Format::kItems;
        else if (f == "both")
          o.format = Format::kBoth;
        else if (f == "packed")
          o.format = Format::kPacked;
        else
          throw FimError("Error: unknown output format '" + std::string(f) +
                         "' (tids, items or both)");
        break;
      }
      case 'l': {
        const auto bytes = parse_byte_count(optarg);
        if (!bytes)
          throw FimError(std::string("Error: BYTES of -l is not a whole decimal number: '") +
                         optarg + "'");
        o.output_limit = *bytes;
        break;
      }
      case 't': {
        numarg::Whole w;
        // The upper bound also makes the cast to int below lossless; 0 is let through and stays 0
        // in Options.
        if (!numarg::parse_whole(optarg, false, &w) || w.overflow || w.magnitude > kMaxThreads)
          throw FimError(std::string("Error: N of -t is not a whole number of threads from 0 "
                                     "(every available core) to ") +
                         std::to_string(kMaxThreads) + ": '" + optarg + "'");
        o.threads = static_cast<int>(w.magnitude);
        break;
      }
      default:
        throw FimError(cli::refused_option(c, optopt, argv[optind - 1], kSynopsis));
    }
  }
  const int operands = argc - next;
  if (operands != 4)
    throw FimError("Error: expected 4 arguments, got " + std::to_string(operands) +
                   "; usage: " + kSynopsis);
  const char* names[2] = {"MINSUP", "MAXSUP"};
  SupportArg* values[2] = {&o.min_support, &o.max_support};
  for (int i = 0; i < 2; ++i) {
    const auto v = parse_support(argv[next + i]);
    numarg::Decimal d;
    // parse_support gives nullopt both for bad syntax and for too many digits. Reading the text
    // again as a percentage tells them apart, so "0.1234567890123456789%" gets the message about
    // digits.
    if (!v && read_percentage(argv[next + i], &d))
      throw FimError(std::string("Error: ") + names[i] +
                     " is a percentage with more digits than the exact supports take (at "
                     "most 17 digits after the point and 19 significant digits): '" +
                     argv[next + i] + "'");
    if (!v)
      throw FimError(std::string("Error: ") + names[i] +
                     " is not a decimal integer or percentage: '" +
                     argv[next + i] + "'");
    *values[i] = *v;
  }
  // Kept as typed because resolve_supports quotes them after the percentages have become numbers.
  o.min_text = argv[next];
  o.max_text = argv[next + 1];
  o.output_path = argv[next + 2];
  o.transactions_path = argv[next + 3];
  return o;
}

const char* usage() {
  return "fim_closed: writes the closed itemsets of a transactions file whose "
         "support lies in a range\n"
         "USAGE: fim_closed [-h] [-f tids|items|both] [-l BYTES] [-t N] MINSUP "
         "MAXSUP OUTFILE TRANSFILE\n"
         "\t-h : print this message and exit\n"
         "\t-f tids : one line per closed itemset: the 0-based indices of its "
         "transactions, separated by ',' (the default)\n"
         "\t-f items : one line per closed itemset: its items ascending, each "
         "followed by a space, then its support in parentheses\n"
         "\t-f both : the items line, a tab, then the indices line\n"
         "\t-f packed : the indices in binary, for the toolkit's own readers: a "
         "16-byte header, then little-endian indices of 2 bytes (at most 32768 "
         "transactions) or 4, the top bit set on the last of every line\n"
         "\t-l BYTES : write at most BYTES bytes to OUTFILE: a run whose output "
         "would exceed them stops with an error\n"
         "\t-t N : mine on N threads (default 1; 0: every available core; at most one "
         "per available core); the output is the same for every N\n"
         "\tMINSUP, MAXSUP : the support range, both included: whole numbers, or "
         "percentages of the transactions (5%, 0.5%; MINSUP rounds up, MAXSUP "
         "down)\n"
         "\tOUTFILE : the output file, '-' for standard output\n"
         "\tTRANSFILE : one transaction per line, items as non-negative integers "
         "separated by blanks\n";
}

std::string long_usage() { return std::string(usage()) + cli::kLongOptionLines; }

// Rounding inward keeps just the whole supports that lie inside the given percentages. The order
// is tested after rounding, so equal percentages can fail: "0.5%" twice over 300 transactions
// gives 2 and 1, and throws.
void resolve_supports(const Options& o, uint32_t n, int64_t* min_support,
                      int64_t* max_support) {
  *min_support = o.min_support.resolve(n, true);
  *max_support = o.max_support.resolve(n, false);
  if (*min_support > *max_support) {
    // A percentage is shown with its resolved support, since the two texts alone may not look out
    // of order.
    auto shown = [](const std::string& text, const SupportArg& s, int64_t v) {
      return s.percent ? "'" + text + "' (support " + std::to_string(v) + ")"
                       : "'" + text + "'";
    };
    throw FimError("Error: MINSUP " + shown(o.min_text, o.min_support, *min_support) +
                   " is above MAXSUP " + shown(o.max_text, o.max_support, *max_support));
  }
}

}  // namespace fim
