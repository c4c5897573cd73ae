// The four line grammars of the collection formats, as whole-line matchers.
//
// Each matcher accepts exactly the lines that its pattern (the `*_pattern`
// text below, ECMAScript syntax) accepts when matched against the whole line,
// and yields the same capture groups as ranges of the line. They are written
// by hand because collections have tens of millions of lines; a differential
// test holds them equal to the regular-expression engine.
//
//   FIre       plain itemset line:  items "1 2 " then "(support)"
//   JSONFIre   JSON itemset line:   [blanks] "key": support[,]
//   epsilonRe  parameter line:      [blanks]eps: 0.05[,]
//   thetaRe    parameter line:      [blanks]minimum_frequency: 0.1[,]
#pragma once

#include <cstddef>
#include <string_view>

namespace velora {

inline constexpr const char* FIre_pattern = "((?:[0-9]+ )*)\\(([0-9]+)\\)";
inline constexpr const char* JSONFIre_pattern =
    "\\s*\"((?:(?:[0-9]+_)*[0-9]+)|\\*)\": ([0-9]+),?";
inline constexpr const char* epsilonRe_pattern =
    "\\s*eps: [0-9]+(.[0-9][0-9]*)?,?";
inline constexpr const char* thetaRe_pattern =
    "\\s*minimum_frequency: [0-9]+(.[0-9][0-9]*)?,?";

// Result of a successful match. Groups are views into the matched line.
// For the itemset grammars group 1 is the items (always taking part, maybe
// empty) and group 2 the support. For the parameter grammars group 1 is the
// fraction, which may not take part (`g1_matched` false); group 2 is unused.
struct LineMatch {
  std::string_view g1;
  bool g1_matched = false;
  std::string_view g2;
};

namespace detail {
inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
// \s of the pattern language: space, \t, \n, \v, \f, \r.
inline bool is_space(char c) {
  return c == ' ' || static_cast<unsigned char>(c - '\t') < 5;
}
// Index of the first non-digit at or after `i`.
inline size_t skip_digits(std::string_view s, size_t i) {
  while (i < s.size() && is_digit(s[i])) ++i;
  return i;
}
}  // namespace detail

class FIMatcher {
 public:
  bool match(std::string_view s, LineMatch& m) const {
    using namespace detail;
    size_t i = 0;
    const size_t n = s.size();
    // Items: each a run of digits followed by exactly one space.
    while (i < n && is_digit(s[i])) {
      i = skip_digits(s, i);
      if (i >= n || s[i] != ' ') return false;
      ++i;
    }
    if (i >= n || s[i] != '(') return false;
    const size_t open = i;
    const size_t supp_end = skip_digits(s, open + 1);
    if (supp_end == open + 1 || supp_end + 1 != n || s[supp_end] != ')')
      return false;
    m.g1 = s.substr(0, open);
    m.g1_matched = true;
    m.g2 = s.substr(open + 1, supp_end - open - 1);
    return true;
  }
};

class JSONFIMatcher {
 public:
  bool match(std::string_view s, LineMatch& m) const {
    using namespace detail;
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && is_space(s[i])) ++i;
    if (i >= n || s[i] != '"') return false;
    const size_t key = ++i;
    if (i < n && s[i] == '*') {
      ++i;
    } else {
      // Runs of digits joined by single underscores.
      for (;;) {
        const size_t j = skip_digits(s, i);
        if (j == i) return false;
        i = j;
        if (i < n && s[i] == '_') { ++i; continue; }
        break;
      }
    }
    const size_t key_end = i;
    if (n - i < 4 || s[i] != '"' || s[i + 1] != ':' || s[i + 2] != ' ')
      return false;
    const size_t supp = i + 3;
    const size_t supp_end = skip_digits(s, supp);
    if (supp_end == supp) return false;
    if (supp_end != n && !(supp_end + 1 == n && s[supp_end] == ',')) return false;
    m.g1 = s.substr(key, key_end - key);
    m.g1_matched = true;
    m.g2 = s.substr(supp, supp_end - supp);
    return true;
  }
};

// A parameter line: blanks, a fixed label, a number with an optional
// fraction (any character but \n and \r, then digits), an optional comma.
class ParamMatcher {
 public:
  explicit constexpr ParamMatcher(std::string_view label) : label_(label) {}

  bool match(std::string_view s, LineMatch& m) const {
    using namespace detail;
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && is_space(s[i])) ++i;
    if (s.substr(i, label_.size()) != label_) return false;
    i += label_.size();
    const size_t int_end = skip_digits(s, i);
    if (int_end == i) return false;
    i = int_end;
    m.g2 = std::string_view();
    // The integer part is the longest run of digits: a shorter one never
    // gives a match the longest one would not (see the differential test).
    if (i == n || (i + 1 == n && s[i] == ',')) {
      m.g1 = std::string_view();
      m.g1_matched = false;
      return true;
    }
    if (s[i] == '\n' || s[i] == '\r') return false;
    const size_t frac_end = skip_digits(s, i + 1);
    if (frac_end == i + 1) return false;
    if (frac_end != n && !(frac_end + 1 == n && s[frac_end] == ',')) return false;
    m.g1 = s.substr(i, frac_end - i);
    m.g1_matched = true;
    return true;
  }

 private:
  std::string_view label_;
};

inline constexpr FIMatcher FIre{};
inline constexpr JSONFIMatcher JSONFIre{};
inline constexpr ParamMatcher epsilonRe{"eps: "};
inline constexpr ParamMatcher thetaRe{"minimum_frequency: "};

}  // namespace velora
