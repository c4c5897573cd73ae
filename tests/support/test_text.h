// Text helpers shared by the tests: names of parameterized cases, the
// placeholders of case tables, UTF-8 encoding, and inputs shown readably
// in a failure.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// `name` as a GoogleTest case name: every byte but an ASCII letter or digit
// becomes '_'.
std::string case_name(const std::string& name);

// The name generator of INSTANTIATE_TEST_SUITE_P for a parameter that has
// a `name` member: ..., ::testing::ValuesIn(kCases), testsupport::CaseName()).
struct CaseName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return case_name(info.param.name);
  }
};

// `text` with every occurrence of each placeholder (first) replaced by its
// value (second), in the order given: the "@IN" and "@DIR" of case tables.
std::string substitute(std::string text,
                       const std::vector<std::pair<std::string, std::string>>& values);

// Appends the UTF-8 encoding of the code point `cp` (at most 0x10FFFF).
void append_utf8(std::string& out, unsigned cp);

// `bytes` as a C string literal: printable ASCII as is, the quote and the
// backslash escaped, "\n", "\r", "\t" by name and every other byte as
// "\xHH" (the literal broken after it where a hex digit follows), so that
// a failing input can be read and pasted back.
std::string readable(const std::string& bytes);

}  // namespace testsupport
