/*
 * Checks JSON output of strings and numbers, and UTF-8 validation, against tables of inputs. Each
 * append starts from an empty string, so a comparison covers the whole text written. Escaping and
 * validation must agree: an input is valid exactly when its escaped form holds no replacement
 * escape.
 */
#include "json_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

// Ill-formed input gets one replacement per byte in these rows: the two overlong bytes give two,
// the three surrogate bytes three. Inputs with an embedded nul need an explicit length, or the
// literal would end there.
TEST(JsonText, StringsAreEscapedAndAlwaysValid) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain/path.txt", "\"plain/path.txt\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"t\tn\nr\rb\bf\f", "\"t\\tn\\nr\\rb\\bf\\f\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"bad\xff", "\"bad\\ufffd\""},
      {"\xc3", "\"\\ufffd\""},                 // cut sequence
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},      // overlong
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // surrogate
  };
  for (const auto& c : cases) {
    std::string s;
    jsontext::append_string(s, c.in);
    EXPECT_EQ(s, c.out);
  }
}

TEST(JsonText, ValidUtf8IsToldFromBytesThatAreReplaced) {
  struct Case {
    std::string in;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain/path.txt", true},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", true},
      {"bad\xff", false},
      {"\xc3", false},
      {"\xed\xa0\x80", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jsontext::is_valid_utf8(c.in), c.valid) << c.in;
    std::string s;
    jsontext::append_string(s, c.in);
    // No input spells out this escape itself, so finding it in the output means that a byte was
    // replaced.
    EXPECT_EQ(s.find("\\ufffd") == std::string::npos, c.valid) << c.in;
  }
}

// Numbers read back as the same double, and JSON has no text for an
// infinity or a NaN.
TEST(JsonText, NumbersReadBackExactlyAndNonFiniteAreNull) {
  const double reals[] = {0, -0.0, 0.05, 1.0 / 3, 4.761904761904758e-02, 1e-300, 5e-324, 1.7976931348623157e308, -2.5};
  for (double v : reals) {
    std::string s;
    jsontext::append_number(s, v);
    EXPECT_EQ(std::strtod(s.c_str(), nullptr), v) << s;
    EXPECT_EQ(s.find_first_not_of("0123456789+-.e"), std::string::npos) << s;
  }
  for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()}) {
    std::string s;
    jsontext::append_number(s, v);
    EXPECT_EQ(s, "null");
  }
  std::string s;
  // The lowest int64 is built by subtraction because 9223372036854775808, without its minus, does
  // not fit a signed 64-bit literal.
  jsontext::append_number(s, int64_t{-9223372036854775807 - 1});
  EXPECT_EQ(s, "-9223372036854775808");
}

}  // namespace
