// Written names: which are quoted, and that every name reads back as
// itself, alone or among others separated by spaces.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "name_text.h"
#include "test_text.h"

namespace {

TEST(NameText, QuotesOnlyWhatWouldBeAmbiguous) {
  // Bytes above 0x7f, brackets and commas stay bare, while an empty name, a lone star, blanks,
  // quotes, backslashes and control bytes force quotes.
  const struct {
    std::string name, written;
  } kCases[] = {
      {"color=red", "color=red"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"age=[1,2)", "age=[1,2)"},
      {"", "\"\""},
      {"*", "\"*\""},
      {"x y", "\"x y\""},
      {"a\tb", "\"a\\tb\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"1\r\n2", "\"1\\r\\n2\""},
      {std::string("\x01\x7f", 2), "\"\\x01\\x7f\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testsupport::readable(c.name));
    std::string out;
    setcode::append_name(out, c.name);
    EXPECT_EQ(out, c.written);
  }
}

TEST(NameText, EveryNameReadsBackAmongOthers) {
  std::mt19937 gen(2);
  const char kRaw[] = "ab= \t\"\\\r\n*x\x01\x7f\xc3\xa9";
  // The length leaves out the terminating null. The two bytes of the accented letter are drawn
  // separately, so names need not be valid UTF-8.
  const std::string kBytes(kRaw, sizeof kRaw - 1);
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> names(1 + gen() % 3);
    std::string line;
    for (auto& name : names) {
      const int n = static_cast<int>(gen() % 5);
      for (int k = 0; k < n; ++k) name += kBytes[gen() % kBytes.size()];
      // Testing `line` is enough even after an empty first name, since that is written as two
      // quote characters.
      if (!line.empty()) line += ' ';
      setcode::append_name(line, name);
    }
    SCOPED_TRACE(testsupport::readable(line));
    EXPECT_EQ(line.find_first_of("\t\r\n"), std::string::npos);
    std::string_view rest = line;
    for (const auto& name : names) {
      std::string read;
      const size_t n = setcode::read_name(rest, read);
      // A result of 0 means failure; going on would leave `rest` where it was.
      ASSERT_GT(n, 0u);
      EXPECT_EQ(read, name);
      rest.remove_prefix(n);
      if (!rest.empty()) {
        ASSERT_EQ(rest[0], ' ');
        rest.remove_prefix(1);
      }
    }
    EXPECT_TRUE(rest.empty());
  }
  // Text that is no written name.
  for (const char* bad : {"", "\"open", "\"a\\q\"", "\"\\x4\"", "\"\\"}) {
    std::string read;
    // The cases are no text, an unclosed quote, an unknown escape, a hex escape with one digit and
    // a backslash at the end.
    EXPECT_EQ(setcode::read_name(bad, read), 0u) << bad;
  }
}

}  // namespace
