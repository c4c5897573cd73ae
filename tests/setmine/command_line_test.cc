// The command line: the decimal grammar of THETA and EPSILON, the supports
// computed from them (checked against their definition, the least support
// whose frequency reaches the threshold, in exact integer arithmetic), and
// the options and their combinations.
#include "command_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "command_line_cases.h"
#include "errors.h"

namespace setmine {
namespace {

// An accepted decimal is numerator / 10^digits with trailing zeros dropped, so "0.50" gives 5 and
// 1, and "1.000" gives 1 and 0. In refused rows the last two fields are placeholders that the loop
// does not read.
TEST(UnitDecimal, Grammar) {
  const struct {
    const char* text;
    bool ok;
    uint64_t numerator;
    int digits;
  } cases[] = {
      {"0.05", true, 5, 2},
      {"1", true, 1, 0},
      {"1.0", true, 1, 0},
      {"1.000", true, 1, 0},
      {"00.5", true, 5, 1},
      {"0.50", true, 5, 1},
      {"0.000000000000000001", true, 1, 18},
      {"0.123456789012345678", true, 123456789012345678ull, 18},
      {"0.1000000000000000000000000", true, 1, 1},  // trailing zeros are free
      {"0.0000000000000000001", false, 0, 0},        // 19 significant digits
      {"5e-2", false, 0, 0},
      {".5", false, 0, 0},
      {"0.", false, 0, 0},
      {"0", false, 0, 0},
      {"0.0", false, 0, 0},
      {"000", false, 0, 0},
      {"1.01", false, 0, 0},
      {"2", false, 0, 0},
      {"10", false, 0, 0},
      {"", false, 0, 0},
      {"+0.5", false, 0, 0},
      {"-0.5", false, 0, 0},
      {" 0.5", false, 0, 0},
      {"0.5 ", false, 0, 0},
      {"0,5", false, 0, 0},
      {"0.5.1", false, 0, 0},
      {"0x1", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto d = parse_unit_decimal(c.text);
    ASSERT_EQ(d.has_value(), c.ok);
    // A refusal that was expected has nothing more to compare, and dereferencing the empty
    // optional would be undefined.
    if (!d) continue;
    // The text stays as typed, "0.50" and not "0.5", although the numerator is reduced.
    EXPECT_EQ(d->text, c.text);
    EXPECT_EQ(d->numerator, c.numerator);
    EXPECT_EQ(d->digits, c.digits);
  }
}

// 10^e as a 128-bit number.
unsigned __int128 pow10(int e) {
  // 64 bits would hold 10^18 itself but not its product with a 32-bit count, about 4.3 * 10^27,
  // which the tests below need exactly.
  unsigned __int128 p = 1;
  while (e-- > 0) p *= 10;
  return p;
}

// Goes through the parser instead of filling a Decimal by hand, so the result has reduced digits:
// 50 drawn with 2 digits becomes "0.50" and then 5 with 1 digit.
Decimal random_decimal(std::mt19937_64& rng) {
  // Mostly few digits (exact products are common), some of 18.
  const int digits = 1 + static_cast<int>(rng() % (rng() % 4 == 0 ? 18 : 4));
  const uint64_t limit = static_cast<uint64_t>(pow10(digits));
  const uint64_t numerator = 1 + rng() % limit;  // (0, 1]
  std::string text = "0.";
  const std::string f = std::to_string(numerator);
  // The value 1 needs its own text: its numerator has one digit more than `digits`, and the
  // padding length below would wrap around.
  if (numerator == limit) {
    text = "1";
  } else {
    // Zeros on the left keep the place value: 5 with 3 digits becomes "0.005".
    text += std::string(static_cast<size_t>(digits) - f.size(), '0') + f;
  }
  auto d = parse_unit_decimal(text);
  // An EXPECT, because ASSERT macros can't be used in a function that returns a value.
  EXPECT_TRUE(d.has_value()) << text;
  return *d;
}

TEST(Supports, LeastSupportWhoseFrequencyReachesTheThreshold) {
  std::mt19937_64 rng(5);
  for (int i = 0; i < 20000; ++i) {
    const Decimal theta = random_decimal(rng);
    // Two draws in three stay within 1000 rows, where exact hits are likelier; the third reaches
    // up to UINT32_MAX without overflowing, as the remainder is at most UINT32_MAX - 1.
    const uint32_t n = 1 + static_cast<uint32_t>(rng() % (i % 3 ? 1000 : UINT32_MAX));
    const uint32_t s = min_support(theta, n);
    SCOPED_TRACE(theta.text + " of " + std::to_string(n));
    // s / n >= theta and (s - 1) / n < theta, over 10^digits.
    const unsigned __int128 den = pow10(theta.digits);
    // Has to stop the test before s - 1 is computed below, which would wrap for an unsigned zero.
    ASSERT_GE(s, 1u);
    ASSERT_LE(s, n);
    ASSERT_GE(static_cast<unsigned __int128>(s) * den,
              static_cast<unsigned __int128>(theta.numerator) * n);
    ASSERT_LT(static_cast<unsigned __int128>(s - 1) * den,
              static_cast<unsigned __int128>(theta.numerator) * n);
  }
}

TEST(Supports, LoweredThresholdOfTheSample) {
  std::mt19937_64 rng(9);
  int checked = 0;
  // Counts accepted pairs only, so skipped draws do not thin out the test.
  while (checked < 20000) {
    const Decimal theta = random_decimal(rng), epsilon = random_decimal(rng);
    // theta - epsilon / 2 over 2 * 10^m.
    const int m = std::max(theta.digits, epsilon.digits);
    // Both values are brought to the same denominator. For 0.3 and 0.05, m is 2, t is 30 and e is
    // 5, so the threshold is (60 - 5) / 200 = 0.275.
    const unsigned __int128 t = theta.numerator * pow10(m - theta.digits);
    const unsigned __int128 e = epsilon.numerator * pow10(m - epsilon.digits);
    // Such pairs leave no positive threshold, and 2 * t - e would wrap in unsigned arithmetic. The
    // command line refuses them as well.
    if (e >= 2 * t) continue;
    const uint32_t n = 1 + static_cast<uint32_t>(rng() % (checked % 3 ? 1000 : UINT32_MAX));
    const uint32_t s = lowered_min_support(theta, epsilon, n);
    SCOPED_TRACE(theta.text + " - " + epsilon.text + " / 2 of " + std::to_string(n));
    const unsigned __int128 den = 2 * pow10(m);
    ASSERT_GE(s, 1u);
    ASSERT_LE(s, n);
    ASSERT_GE(static_cast<unsigned __int128>(s) * den, (2 * t - e) * n);
    ASSERT_LT(static_cast<unsigned __int128>(s - 1) * den, (2 * t - e) * n);
    ++checked;
  }
}

TEST(Supports, WorkedValues) {
  // Dereferences without a check, so pass only literals that the grammar accepts.
  auto d = [](const char* text) { return *parse_unit_decimal(text); };
  EXPECT_EQ(min_support(d("0.05"), 8124), 407u);  // 406.2 rounds up
  EXPECT_EQ(min_support(d("0.6"), 3196), 1918u);  // 1917.6
  EXPECT_EQ(min_support(d("0.001"), 88162), 89u);  // 88.162
  EXPECT_EQ(min_support(d("0.25"), 4), 1u);       // exact
  EXPECT_EQ(min_support(d("1"), 4294967295u), 4294967295u);
  // A product far below one still rounds up to 1, never to a support of 0.
  EXPECT_EQ(min_support(d("0.000000000000000001"), 4294967295u), 1u);
  // 0.3 - 0.1 / 2 = 0.25 of 20 is exactly 5; of 21, 5.25.
  EXPECT_EQ(lowered_min_support(d("0.3"), d("0.1"), 20), 5u);
  EXPECT_EQ(lowered_min_support(d("0.3"), d("0.1"), 21), 6u);
  // 0.05 - 0.000000000000000001 / 2 lies just below 0.05: 5 of 100.
  EXPECT_EQ(lowered_min_support(d("0.05"), d("0.000000000000000001"), 100), 5u);
  EXPECT_EQ(lowered_min_support(d("1"), d("1"), 10), 5u);
}

// Builds an argv like the one main receives. The strings are gone when this returns, so Options
// must own whatever text it keeps.
Options parse(std::vector<std::string> args) {
  // Must come before the pointers are taken, since inserting moves the strings and may reallocate
  // them.
  args.insert(args.begin(), "setmine");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  // argv[argc] is null by the C convention; argc does not count it.
  argv.push_back(nullptr);
  return parse_command_line(static_cast<int>(args.size()), argv.data());
}

TEST(CommandLine, Options) {
  Options o = parse({"0.05", "t.dat"});
  EXPECT_FALSE(o.help);
  EXPECT_FALSE(o.json);
  EXPECT_FALSE(o.sample);
  EXPECT_EQ(o.theta.text, "0.05");
  EXPECT_EQ(o.transactions_path, "t.dat");

  o = parse({"-j", "-s", "100", "-e", "0.01", "-r", "18446744073709551615", "-w", "s.dat",
             "0.05", "t.dat"});
  EXPECT_TRUE(o.json);
  EXPECT_TRUE(o.sample);
  EXPECT_EQ(o.sample_size, 100u);
  EXPECT_EQ(o.epsilon.text, "0.01");
  EXPECT_EQ(o.seed, UINT64_MAX);
  EXPECT_EQ(o.sample_path, "s.dat");

  // Combined flags, attached arguments, options after the operands; the
  // default seed is 1.
  o = parse({"0.5", "-js10", "t.dat", "-e0.2"});
  EXPECT_TRUE(o.json);
  EXPECT_EQ(o.sample_size, 10u);
  EXPECT_EQ(o.seed, 1u);
  EXPECT_EQ(o.transactions_path, "t.dat");

  // -h stops at once: what follows is not looked at.
  EXPECT_TRUE(parse({"-h", "-x"}).help);
  // "zero" is no valid SIZE, yet help wins: the value is not judged while the options are still
  // being read. An unknown option before -h does fail.
  EXPECT_TRUE(parse({"-s", "zero", "-h"}).help);
  EXPECT_TRUE(parse({"-h"}).help);
  // "--" ends the options: a file name may begin with a dash.
  EXPECT_EQ(parse({"--", "0.5", "-t.dat"}).transactions_path, "-t.dat");
  // Size limits: the largest 32-bit count, leading zeros.
  EXPECT_EQ(parse({"-s", "4294967295", "-e", "0.1", "0.5", "t"}).sample_size, UINT32_MAX);
  EXPECT_EQ(parse({"-s", "007", "-e", "0.1", "0.5", "t"}).sample_size, 7u);
}

TEST(CommandLine, ErrorsNameTheProblem) {
  for (const auto& c : setmine_test::kParseErrors) {
    SCOPED_TRACE(c.name);
    try {
      parse(c.args);
      // Reached only if parse returned, which would otherwise let the case pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const fim::FimError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(CommandLine, Threads) {
  const struct {
    std::vector<std::string> args;
    // The count as given: 0 is passed on as 0, and 1 is the default without -t.
    unsigned threads;
  } cases[] = {
      {{"0.5", "t"}, 1},
      {{"-t", "0", "0.5", "t"}, 0},
      {{"-t", "1", "0.5", "t"}, 1},
      {{"-t", "7", "0.5", "t"}, 7},
      {{"-t", "0007", "0.5", "t"}, 7},
      {{"0.5", "t", "-t", "4096"}, 4096},
      {{"-t", "3", "-t", "2", "0.5", "t"}, 2},  // the last one counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(parse(c.args).threads, c.threads);
  }
}

TEST(CommandLine, UsageText) {
  const std::string u = usage();
  // Searching backwards from position 0 can match only there, so this tests for a prefix.
  EXPECT_EQ(u.rfind("setmine: ", 0), 0u);
  EXPECT_NE(u.find("\nUSAGE: setmine [-hj] [-t N] [-s SIZE -e EPSILON [-r SEED] [-w SAMPLEFILE]] "
                   "THETA TRANSFILE\n"),
            std::string::npos);
  // The newline added below and the space after each name tie the match to the start of an
  // option's own line, so a mention in the synopsis does not count.
  for (const char* option : {"\t-h ", "\t-j ", "\t-t N ", "\t-s SIZE ", "\t-e EPSILON ", "\t-r SEED ",
                             "\t-w SAMPLEFILE "})
    EXPECT_NE(u.find(std::string("\n") + option), std::string::npos) << option;
  EXPECT_EQ(u.back(), '\n');
}

}  // namespace
}  // namespace setmine
