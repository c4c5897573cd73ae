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
      {"abc", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_decimal(c.text), c.value);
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

TEST(CommandLine, TakesExactlyFourArguments) {
  const char* usage = "; usage: fim_closed MINSUP MAXSUP OUTFILE TRANSFILE";
  EXPECT_EQ(error_of({}), std::string("Error: expected 4 arguments, got 0") + usage);
  EXPECT_EQ(error_of({"1", "2", "o"}),
            std::string("Error: expected 4 arguments, got 3") + usage);
  EXPECT_EQ(error_of({"1", "2", "o", "t", "x"}),
            std::string("Error: expected 4 arguments, got 5") + usage);
  EXPECT_EQ(error_of({"1", "2", "o", "t"}), "");

  const char* argv[] = {"fim_closed", "-4", "12", "out.txt", "in.dat"};
  const Options o = parse_command_line(5, argv);
  EXPECT_EQ(o.min_support, -4);
  EXPECT_EQ(o.max_support, 12);
  EXPECT_EQ(o.output_path, "out.txt");
  EXPECT_EQ(o.transactions_path, "in.dat");
}

TEST(CommandLine, NamesTheSupportThatIsNotAnInteger) {
  EXPECT_EQ(error_of({"x1", "2", "o", "t"}),
            "Error: MINSUP is not a decimal integer: 'x1'");
  EXPECT_EQ(error_of({"1", "", "o", "t"}),
            "Error: MAXSUP is not a decimal integer: ''");
  EXPECT_EQ(error_of({"1", "2.0", "o", "t"}),
            "Error: MAXSUP is not a decimal integer: '2.0'");
}

}  // namespace
}  // namespace fim
