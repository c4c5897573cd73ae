/*
 * Checks how arguments become settings, from single numbers up to the support range. The first
 * tests feed small tables of text to the number parsers. Later ones walk the shared case tables,
 * send each argument list through parse_command_line and compare either the options or the text of
 * the FimError thrown. The range test goes on to resolve_supports, which needs the transaction
 * count as well.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli.h"
#include "command_line_cases.h"
#include "errors.h"

namespace fim {
namespace {

// Numbers beyond 64 bits saturate instead of failing: 9223372036854775808 gives INT64_MAX. One
// leading sign is allowed; a second sign, a blank or any other character gives nullopt.
TEST(CommandLine, ParsesDecimalIntegers) {
  const struct {
    const char* text;
    std::optional<int64_t> value;
  } cases[] = {
      {"0", 0},
      {"17", 17},
      {"+17", 17},
      {"-3", -3},
      {"000123", 123},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", INT64_MAX},
      {"99999999999999999999999999", INT64_MAX},
      {"-99999999999999999999999999", INT64_MIN},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {" 3", std::nullopt},
      {"3 ", std::nullopt},
      {"--3", std::nullopt},
      {"+-5", std::nullopt},
      {"-+5", std::nullopt},
      {"-9223372036854775808", INT64_MIN},
      {"-9223372036854775807", -INT64_MAX},
      {"abc", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_decimal(c.text), c.value);
  }
}

TEST(CommandLine, ParsesSupportsAndPercentagesExactly) {
  // Percentages are exact fractions: 10% of 30 is 3 both ways, which
  // floating point (0.1 * 30 = 3.0000000000000004) would round up to 4.
  const struct {
    const char* text;
    uint32_t n;
    int64_t up, down;  // resolved as MINSUP and as MAXSUP
  } cases[] = {
      {"17", 5, 17, 17},
      {"-3", 5, -3, -3},
      {"10%", 30, 3, 3},
      {"5%", 8124, 407, 406},
      {"0.5%", 8124, 41, 40},
      {"12.50%", 8, 1, 1},
      {"12.5%", 9, 2, 1},
      {".5%", 200, 1, 1},
      {"5.%", 40, 2, 2},
      {"100%", 8124, 8124, 8124},
      {"0%", 10, 0, 0},
      {"000.000%", 10, 0, 0},
      {"250%", 10, 25, 25},
      {"0.00000000000000001%", 4000000000u, 1, 0},
      {"9999999999999999999%", 4294967295u, INT64_MAX, INT64_MAX},
      // The longest third: 19 digits, 17 of them after the point.
      {"33.33333333333333333%", 3, 1, 0},
      {"33.333333333333333330000%", 3, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto s = parse_support(c.text);
    ASSERT_TRUE(s.has_value());
    // The flag picks the rounding: true goes up for MINSUP, false down for MAXSUP. 5% of 8124 is
    // 406.2, hence 407 and 406.
    EXPECT_EQ(s->resolve(c.n, true), c.up);
    EXPECT_EQ(s->resolve(c.n, false), c.down);
  }
  // The two long ones break the digit bounds, with 18 digits after the point and 20 significant
  // digits. Trailing zeros after the point do not count, which is why the table above can hold a
  // longer text.
  for (const char* bad : {"%", "-5%", "+5%", "5 %", "1e2%", "5%%", "5..0%", "x%",
                          "0.000000000000000001%", "12345678901234567890%", "5.5"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_support(bad).has_value());
  }
}

// Takes the list by value because it puts the program name in front. An empty result means the
// parser accepted the arguments, which matches the empty error of a case that parses.
std::string error_of(std::vector<const char*> args) {
  args.insert(args.begin(), "fim_closed");
  try {
    parse_command_line(static_cast<int>(args.size()), args.data());
  } catch (const FimError& e) {
    return e.what();
  }
  return "";
}

TEST(CommandLine, OptionsThenFourOperands) {
  for (const auto& c : fim_test::kParseCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(c.args), c.error);
    // A refused case has no options to compare. An accepted one is parsed a second time, since
    // error_of keeps only the message.
    if (!c.error.empty()) continue;
    std::vector<const char*> argv = c.args;
    argv.insert(argv.begin(), "fim_closed");
    const Options o = parse_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_FALSE(o.help);
    EXPECT_EQ(o.format, c.format);
    EXPECT_EQ(o.min_text, c.min_text);
    EXPECT_EQ(o.output_limit, c.limit);
    EXPECT_EQ(o.threads, c.threads);
    EXPECT_EQ(o.transactions_path, "t");
  }
  // -h needs no operands and stops at once.
  for (std::vector<const char*> args :
       {std::vector<const char*>{"fim_closed", "-h"},
        std::vector<const char*>{"fim_closed", "-f", "items", "-h", "x"}}) {
    EXPECT_TRUE(parse_command_line(static_cast<int>(args.size()), args.data()).help);
  }
}

TEST(CommandLine, ThreadCountIsCappedAtTheAvailableCores) {
  // Zero asks for every available core, so this gives the machine's own number to measure the
  // other requests against.
  const int cores = cli::thread_count(0);
  EXPECT_GE(cores, 1);
  EXPECT_EQ(cli::thread_count(1), 1);
  EXPECT_EQ(cli::thread_count(cores), cores);
  EXPECT_EQ(cli::thread_count(cores + 1), cores);
  EXPECT_EQ(cli::thread_count(kMaxThreads), cores);
}

TEST(CommandLine, MinimumAboveMaximumIsAnError) {
  auto resolved = [](std::vector<const char*> args, uint32_t n) {
    args.insert(args.begin(), "fim_closed");
    const Options o = parse_command_line(static_cast<int>(args.size()), args.data());
    int64_t lo = 0, hi = 0;
    try {
      resolve_supports(o, n, &lo, &hi);
    } catch (const FimError& e) {
      return std::string(e.what());
    }
    return std::to_string(lo) + ".." + std::to_string(hi);
  };
  for (const auto& c : fim_test::kRangeCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resolved(c.args, c.n), c.result);
  }
}

}  // namespace
}  // namespace fim
