#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors.h"

namespace fim {
namespace {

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
    EXPECT_EQ(s->resolve(c.n, true), c.up);
    EXPECT_EQ(s->resolve(c.n, false), c.down);
  }
  for (const char* bad : {"%", "-5%", "+5%", "5 %", "1e2%", "5%%", "5..0%", "x%",
                          "0.000000000000000001%", "12345678901234567890%", "5.5"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_support(bad).has_value());
  }
}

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
  const std::string usage =
      "; usage: fim_closed [-h] [-f tids|items|both] [-l BYTES] MINSUP MAXSUP OUTFILE "
      "TRANSFILE";
  const struct {
    const char* name;
    std::vector<const char*> args;
    std::string error;  // empty: parses
    Format format;
    const char* min_text;
    uint64_t limit = OutputWriter::kNoLimit;
  } cases[] = {
      {"four operands", {"1", "2", "o", "t"}, "", Format::kTids, "1"},
      {"negative minimum stays an operand", {"-4", "12", "o", "t"}, "", Format::kTids, "-4"},
      {"format items", {"-f", "items", "1", "2", "o", "t"}, "", Format::kItems, "1"},
      {"format glued to the option", {"-fboth", "1", "2", "o", "t"}, "", Format::kBoth, "1"},
      {"explicit tids", {"-f", "tids", "1", "2", "o", "t"}, "", Format::kTids, "1"},
      {"option then negative operand", {"-f", "items", "-1", "2", "o", "t"}, "",
       Format::kItems, "-1"},
      {"double dash ends the options", {"--", "1", "2", "o", "t"}, "", Format::kTids, "1"},
      {"standard output", {"1", "2", "-", "t"}, "", Format::kTids, "1"},
      {"an option after the operands is an operand", {"1", "2", "o", "t", "-f"},
       "Error: expected 4 arguments, got 5" + usage, Format::kTids, ""},
      {"no operands", {}, "Error: expected 4 arguments, got 0" + usage, Format::kTids, ""},
      {"three operands", {"-f", "items", "1", "2", "o"},
       "Error: expected 4 arguments, got 3" + usage, Format::kTids, ""},
      {"unknown option", {"-x", "1", "2", "o", "t"},
       "Error: unknown option '-x'" + usage, Format::kTids, ""},
      {"unknown format", {"-f", "sets", "1", "2", "o", "t"},
       "Error: unknown output format 'sets' (tids, items or both)", Format::kTids, ""},
      {"format without its value", {"-f"}, "Error: option -f needs an argument",
       Format::kTids, ""},
      {"byte limit", {"-l", "1000", "1", "2", "o", "t"}, "", Format::kTids, "1", 1000},
      {"byte limit zero, glued, with a format", {"-l0", "-f", "items", "1", "2", "o", "t"},
       "", Format::kItems, "1", 0},
      {"byte limit then negative operand", {"-l", "007", "-1", "2", "o", "t"}, "",
       Format::kTids, "-1", 7},
      {"byte limit beyond 64 bits is clamped", {"-l", "99999999999999999999999", "1",
       "2", "o", "t"}, "", Format::kTids, "1", UINT64_MAX},
      {"byte limit not a number", {"-l", "abc", "1", "2", "o", "t"},
       "Error: BYTES of -l is not a whole decimal number: 'abc'", Format::kTids, ""},
      {"byte limit negative", {"-l", "-1", "1", "2", "o", "t"},
       "Error: BYTES of -l is not a whole decimal number: '-1'", Format::kTids, ""},
      {"byte limit with an exponent", {"-l", "1e3", "1", "2", "o", "t"},
       "Error: BYTES of -l is not a whole decimal number: '1e3'", Format::kTids, ""},
      {"byte limit with a sign", {"-l+5", "1", "2", "o", "t"},
       "Error: BYTES of -l is not a whole decimal number: '+5'", Format::kTids, ""},
      {"byte limit with a fraction", {"-l", "1.5", "1", "2", "o", "t"},
       "Error: BYTES of -l is not a whole decimal number: '1.5'", Format::kTids, ""},
      {"byte limit with a blank", {"-l", " 5", "1", "2", "o", "t"},
       "Error: BYTES of -l is not a whole decimal number: ' 5'", Format::kTids, ""},
      {"byte limit empty", {"-l", "", "1", "2", "o", "t"},
       "Error: BYTES of -l is not a whole decimal number: ''", Format::kTids, ""},
      {"byte limit without its value", {"-l"}, "Error: option -l needs an argument",
       Format::kTids, ""},
      {"minimum not a number", {"x1", "2", "o", "t"},
       "Error: MINSUP is not a decimal integer or percentage: 'x1'", Format::kTids, ""},
      {"maximum empty", {"1", "", "o", "t"},
       "Error: MAXSUP is not a decimal integer or percentage: ''", Format::kTids, ""},
      {"maximum with a fraction", {"1", "2.0", "o", "t"},
       "Error: MAXSUP is not a decimal integer or percentage: '2.0'", Format::kTids, ""},
      {"percentage with 18 digits after the point", {"33.333333333333333333%", "2", "o", "t"},
       "Error: MINSUP is a percentage with more digits than the exact supports take (at most "
       "17 digits after the point and 19 significant digits): '33.333333333333333333%'",
       Format::kTids, ""},
      {"percentage with 20 significant digits", {"1", "12345678901234567890%", "o", "t"},
       "Error: MAXSUP is a percentage with more digits than the exact supports take (at most "
       "17 digits after the point and 19 significant digits): '12345678901234567890%'",
       Format::kTids, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(c.args), c.error);
    if (!c.error.empty()) continue;
    std::vector<const char*> argv = c.args;
    argv.insert(argv.begin(), "fim_closed");
    const Options o = parse_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_FALSE(o.help);
    EXPECT_EQ(o.format, c.format);
    EXPECT_EQ(o.min_text, c.min_text);
    EXPECT_EQ(o.output_limit, c.limit);
    EXPECT_EQ(o.transactions_path, "t");
  }
  // -h needs no operands and stops at once.
  for (std::vector<const char*> args :
       {std::vector<const char*>{"fim_closed", "-h"},
        std::vector<const char*>{"fim_closed", "-f", "items", "-h", "x"}}) {
    EXPECT_TRUE(parse_command_line(static_cast<int>(args.size()), args.data()).help);
  }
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
  EXPECT_EQ(resolved({"3", "2", "o", "t"}, 10), "Error: MINSUP '3' is above MAXSUP '2'");
  EXPECT_EQ(resolved({"2", "2", "o", "t"}, 10), "2..2");
  EXPECT_EQ(resolved({"-7", "3", "o", "t"}, 10), "-7..3");
  EXPECT_EQ(resolved({"50%", "100%", "o", "t"}, 9), "5..9");
  // 10.5% of 10 is 1.05: MINSUP 2, MAXSUP 1.
  EXPECT_EQ(resolved({"10.5%", "10.5%", "o", "t"}, 10),
            "Error: MINSUP '10.5%' (support 2) is above MAXSUP '10.5%' (support 1)");
  // Above the transaction count is no error: the range is just empty.
  EXPECT_EQ(resolved({"20", "30", "o", "t"}, 10), "20..30");
}

}  // namespace
}  // namespace fim
