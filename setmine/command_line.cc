/*
 * Turns the program's arguments into checked options and computes support thresholds from decimal
 * fractions. Decimals are kept as an integer numerator and a digit count, so comparisons and
 * thresholds use integer arithmetic without floating-point rounding. Parsing first collects the
 * raw option strings, then checks the operands, and only then converts the option values and tests
 * them against each other. Bad input ends in an exception whose message names the argument at
 * fault or the expected usage.
 */
#include "command_line.h"

#include <getopt.h>

#include "errors.h"
#include "cli.h"
#include "number_args.h"

namespace setmine {

namespace {

using fim::FimError;

// The usage of error messages; the help's usage line also names -t, which
// an error message leaves out so that runs without it print what they did.
constexpr const char* kSynopsis =
    "setmine [-hj] [-s SIZE -e EPSILON [-r SEED] [-w SAMPLEFILE]] THETA TRANSFILE";

// The result fits 64 bits up to e = 19; an exponent of zero or below gives 1.
uint64_t pow10(int e) {
  uint64_t p = 1;
  while (e-- > 0) p *= 10;
  return p;
}

// Digits only, at least one; the value, or nullopt beyond `max`.
std::optional<uint64_t> parse_unsigned(std::string_view text, uint64_t max) {
  numarg::Whole w;
  if (!numarg::parse_whole(text, false, &w) || w.overflow || w.magnitude > max) return std::nullopt;
  return w.magnitude;
}

Decimal decimal_or_fail(const char* name, const std::string& text) {
  const auto d = parse_unit_decimal(text);
  if (!d)
    throw FimError(std::string("Error: ") + name +
                   " is not a decimal in (0, 1] (digits, optionally a point and at "
                   "most 18 significant digits after it): '" + text + "'");
  return *d;
}

// ceil(numerator * n / denominator).
uint32_t ceil_fraction(unsigned __int128 numerator, unsigned __int128 denominator,
                       uint32_t n) {
  // At most n: the fraction is at most 1.
  return static_cast<uint32_t>(numarg::scale_fraction(numerator, denominator, n, true));
}

}  // namespace

// Returns nullopt instead of throwing; decimal_or_fail() turns that into an error with the
// argument's name.
std::optional<Decimal> parse_unit_decimal(std::string_view text) {
  // Digits, then optionally a point and at least one digit.
  numarg::Decimal n;
  // The number must take up the whole text, with digits on both sides of a point: "0.5x", ".5" and
  // "1." are all refused.
  if (numarg::read_decimal(text, &n) != text.size() || n.whole.empty() ||
      (n.point && n.fraction.empty()))
    return std::nullopt;
  // In (0, 1]: above 0, at most 10^scale over 10^scale.
  if (n.overflow || n.mantissa == 0 || n.scale > static_cast<size_t>(kMaxFractionDigits) ||
      n.mantissa > pow10(static_cast<int>(n.scale)))
    return std::nullopt;
  // For "0.05" the numerator is 5 and digits is 2. The text is kept as typed, so messages can
  // quote it unchanged.
  Decimal d;
  d.text = std::string(text);
  d.numerator = n.mantissa;
  d.digits = static_cast<int>(n.scale);
  return d;
}

// Rounds up, so that an itemset at the threshold has at least the frequency theta: 0.05 of 1001
// transactions is 50.05, which gives 51.
uint32_t min_support(const Decimal& theta, uint32_t n) {
  return ceil_fraction(theta.numerator, pow10(theta.digits), n);
}

// With theta 0.05, epsilon 0.02 and n 1000, m is 2, t is 5 and e is 2, so the fraction is 8 / 200
// and the result 40. REQUIRES: epsilon / 2 below theta, since the unsigned 2 * t - e would wrap
// otherwise; parse_command_line() refuses such pairs.
uint32_t lowered_min_support(const Decimal& theta, const Decimal& epsilon,
                             uint32_t n) {
  // theta - epsilon / 2 = (2 theta' - epsilon') / (2 * 10^m), both over 10^m.
  const int m = std::max(theta.digits, epsilon.digits);
  const unsigned __int128 t =
      static_cast<unsigned __int128>(theta.numerator) * pow10(m - theta.digits);
  const unsigned __int128 e =
      static_cast<unsigned __int128>(epsilon.numerator) * pow10(m - epsilon.digits);
  return ceil_fraction(2 * t - e, static_cast<unsigned __int128>(pow10(m)) * 2, n);
}

Options parse_command_line(int argc, char* const* argv) {
  Options o;
  // glibc's getopt; optind 0 restarts the scan, so the parser can be used
  // more than once. The diagnostics are ours.
  optind = 0;
  opterr = 0;
  const char *size = nullptr, *epsilon = nullptr, *seed = nullptr, *sample = nullptr,
             *threads = nullptr;
  // The leading colon makes getopt return ':' for a missing argument and '?' for an unknown
  // option; both reach the default case. When an option is repeated, its last value wins, as each
  // case just overwrites the pointer.
  for (int c; (c = getopt_long(argc, argv, ":hjs:e:r:w:t:", cli::kLongOptions, nullptr)) != -1;) {
    // Returns at once, so a help or version request succeeds even when the operands are missing or
    // later arguments are wrong.
    if (cli::text_request(c, &o.help, &o.long_help, &o.version)) return o;
    switch (c) {
      case 'j':
        o.json = true;
        break;
      case 's':
        size = optarg;
        break;
      case 'e':
        epsilon = optarg;
        break;
      case 'r':
        seed = optarg;
        break;
      case 'w':
        sample = optarg;
        break;
      case 't':
        threads = optarg;
        break;
      default:
        throw fim::FimError(cli::refused_option(c, optopt, argv[optind - 1], kSynopsis));
    }
  }
  // By default glibc moves operands behind the options while scanning, so they may be mixed on the
  // command line, and optind ends at the first operand.
  const int operands = argc - optind;
  if (operands != 2)
    throw FimError("Error: expected 2 arguments (THETA TRANSFILE), got " +
                   std::to_string(operands) + "; usage: " + kSynopsis);
  o.theta = decimal_or_fail("THETA", argv[optind]);
  o.transactions_path = argv[optind + 1];

  if (threads) {
    const auto t = parse_unsigned(threads, kMaxThreads);
    if (!t)
      throw FimError(std::string("Error: -t N is not an integer from 0 to ") +
                     std::to_string(kMaxThreads) + ": '" + threads + "'");
    o.threads = static_cast<unsigned>(*t);
  }
  // True when exactly one of the two was given.
  if ((size != nullptr) != (epsilon != nullptr))
    throw FimError("Error: -s SIZE and -e EPSILON go together");
  if ((seed || sample) && !size)
    throw FimError("Error: -r and -w need -s SIZE and -e EPSILON");
  // Without sampling the remaining fields keep their defaults; the checks above have already
  // refused a stray -e, -r or -w.
  if (!size) return o;
  o.sample = true;
  const auto s = parse_unsigned(size, UINT32_MAX);
  if (!s || *s == 0)
    throw FimError(std::string("Error: SIZE is not a positive integer up to 4294967295: '") +
                   size + "'");
  // The cast loses nothing, because the parse was capped at UINT32_MAX.
  o.sample_size = static_cast<uint32_t>(*s);
  o.epsilon = decimal_or_fail("EPSILON", epsilon);
  if (seed) {
    const auto r = parse_unsigned(seed, UINT64_MAX);
    if (!r)
      throw FimError(
          std::string("Error: SEED is not an integer from 0 to 18446744073709551615: '") +
          seed + "'");
    o.seed = *r;
  }
  if (sample) {
    if (!*sample) throw FimError("Error: SAMPLEFILE is empty");
    o.sample_path = sample;
  }
  // EPSILON / 2 < THETA, compared over a common denominator.
  const int m = std::max(o.theta.digits, o.epsilon.digits);
  // Equality is refused too: THETA 0.05 and EPSILON 0.1 give m = 2, t = 5 and e = 10, so e equals
  // 2 * t and the lowered threshold would be zero.
  const unsigned __int128 t =
      static_cast<unsigned __int128>(o.theta.numerator) * pow10(m - o.theta.digits);
  const unsigned __int128 e =
      static_cast<unsigned __int128>(o.epsilon.numerator) * pow10(m - o.epsilon.digits);
  if (e >= 2 * t)
    throw FimError("Error: EPSILON / 2 is not below THETA: EPSILON '" + o.epsilon.text +
                   "', THETA '" + o.theta.text + "'");
  return o;
}

// The text is a string literal, so the pointer stays valid for the whole run and must not be
// freed.
const char* usage() {
  return "setmine: writes every frequent itemset of a transactions file, or of a random "
         "sample of it, as a collection in normal form\n"
         "USAGE: setmine [-hj] [-t N] [-s SIZE -e EPSILON [-r SEED] [-w SAMPLEFILE]] "
         "THETA TRANSFILE\n"
         "\t-h : print this message and exit\n"
         "\t-j : write the collection in JSON form\n"
         "\t-t N : mine and write on N threads (default 1; 0: every available core; at most one "
         "per available core)\n"
         "\t-s SIZE : mine a sample of SIZE transactions drawn uniformly at random with "
         "replacement, at the frequency THETA - EPSILON/2\n"
         "\t-e EPSILON : the accuracy of the sample, a decimal in (0, 1] with EPSILON/2 "
         "below THETA (needed with -s)\n"
         "\t-r SEED : seed of the random draws, an integer (default 1)\n"
         "\t-w SAMPLEFILE : also write the sample to SAMPLEFILE, one transaction per "
         "line\n"
         "\tTHETA : the minimum frequency, a decimal in (0, 1] such as 0.05\n"
         "\tTRANSFILE : one transaction per line, items as non-negative integers "
         "separated by blanks\n";
}

std::string long_usage() { return std::string(usage()) + cli::kLongOptionLines; }

}  // namespace setmine
