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

#include "numbers.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace velora {

inline constexpr const char* FIre_pattern = "((?:[0-9]+ )*)\\(([0-9]+)\\)";
inline constexpr const char* JSONFIre_pattern =
    "\\s*\"((?:(?:[0-9]+_)*[0-9]+)|\\*)\": ([0-9]+),?";
inline constexpr const char* epsilonRe_pattern =
    "\\s*eps: [0-9]+(.[0-9][0-9]*)?,?";
inline constexpr const char* thetaRe_pattern =
    "\\s*minimum_frequency: [0-9]+(.[0-9][0-9]*)?,?";

// What a successful match yields, as views into the matched line: the
// capture groups 1 and 2 of the itemset patterns, and group 1 of the
// parameter patterns (they have no other).
struct ItemsetMatch {
  std::string_view key;      // group 1: "1 2 " (plain, maybe empty) or "1_2", "*" (JSON)
  std::string_view support;  // group 2: the support digits
};
struct ParameterMatch {
  std::string_view fraction;  // group 1: one character, then digits
  bool has_fraction = false;  // whether group 1 takes part in the match
};

namespace detail {
// Scans runs of digits joined by single `sep` bytes from `i`, up to the
// first other byte; returns its index. `last_sep` tells whether the part
// ended with a separator (or is empty), `bad` whether a separator came
// first or doubled. Sixteen bytes at a time where the line is long enough,
// then one byte at a time, with no branch per separator.
inline size_t scan_runs(std::string_view s, size_t i, char sep,
                        unsigned& last_sep, unsigned& bad) {
  unsigned prev = 1, b = 0;  // the start counts as a separator
  const size_t n = s.size();
#ifdef __SSE2__
  const __m128i lo = _mm_set1_epi8('0' - 1), hi = _mm_set1_epi8('9' + 1),
                sv = _mm_set1_epi8(sep);
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    const unsigned d = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpgt_epi8(v, lo), _mm_cmplt_epi8(v, hi))));
    const unsigned sp = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, sv)));
    const unsigned other = ~(d | sp) & 0xFFFFu;
    const unsigned stop = other ? static_cast<unsigned>(__builtin_ctz(other)) : 16;
    const unsigned in_part = (1u << stop) - 1;
    b |= (sp & ((sp << 1) | prev) & in_part) != 0;
    if (stop < 16) {
      last_sep = stop == 0 ? prev : (sp >> (stop - 1)) & 1;
      bad = b;
      return i + stop;
    }
    prev = (sp >> 15) & 1;
  }
#endif
  for (; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const unsigned is_sep = c == static_cast<unsigned char>(sep);
    if (!(is_sep | (static_cast<unsigned char>(c - '0') < 10))) break;
    b |= is_sep & prev;
    prev = is_sep;
  }
  last_sep = prev;
  bad = b;
  return i;
}

// Index of the first non-digit at or after `i`.
inline size_t skip_digits(std::string_view s, size_t i) {
  while (i < s.size() && is_digit(s[i])) ++i;
  return i;
}
}  // namespace detail

// The item and key parts are validated in one pass without a branch per
// separator: the loops run to the first byte outside the part, and flags
// collect what is wrong (a doubled or misplaced separator).
class FIMatcher {
 public:
  bool match(std::string_view s, ItemsetMatch& m) const {
    using namespace detail;
    const size_t n = s.size();
    // Items: runs of digits, each followed by exactly one space.
    unsigned last_sep, bad;
    const size_t i = scan_runs(s, 0, ' ', last_sep, bad);
    if (bad | !last_sep) return false;
    if (i >= n || s[i] != '(') return false;
    const size_t open = i;
    // Then the support digits, up to the ")" that ends the line.
    if (s[n - 1] != ')' || n - 1 <= open + 1) return false;
    const std::string_view supp(s.data() + open + 1, n - 2 - open);
    if (!all_digits(supp, s.data())) return false;
    m.key = std::string_view(s.data(), open);
    m.support = supp;
    return true;
  }
};

class JSONFIMatcher {
 public:
  bool match(std::string_view s, ItemsetMatch& m) const {
    using namespace detail;
    const size_t n = s.size();
    size_t i = 0;
    while (i < n && is_space(s[i])) ++i;
    if (i >= n || s[i] != '"') return false;
    const size_t key = ++i;
    if (i < n && s[i] == '*') {
      ++i;
    } else {
      // Runs of digits joined by single underscores.
      unsigned last_sep, bad;
      i = scan_runs(s, i, '_', last_sep, bad);
      if (bad | last_sep) return false;
    }
    const size_t key_end = i;
    if (n - i < 4 || s[i] != '"' || s[i + 1] != ':' || s[i + 2] != ' ')
      return false;
    // Then the support digits, up to the end of the line or a final comma.
    const size_t supp = i + 3;
    const size_t supp_end = s[n - 1] == ',' ? n - 1 : n;
    const std::string_view digits(s.data() + supp, supp_end - supp);
    if (!all_digits(digits, s.data())) return false;
    m.key = std::string_view(s.data() + key, key_end - key);
    m.support = digits;
    return true;
  }
};

// A parameter line: blanks, a fixed label, a number with an optional
// fraction (any character but \n and \r, then digits), an optional comma.
class ParamMatcher {
 public:
  explicit constexpr ParamMatcher(std::string_view label) : label_(label) {}

  bool match(std::string_view s, ParameterMatch& m) const {
    using namespace detail;
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && is_space(s[i])) ++i;
    if (n - i < label_.size() ||
        std::string_view(s.data() + i, label_.size()) != label_)
      return false;
    i += label_.size();
    const size_t int_end = skip_digits(s, i);
    if (int_end == i) return false;
    i = int_end;
    // The integer part is the longest run of digits: a shorter one never
    // gives a match the longest one would not (see the differential test).
    if (i == n || (i + 1 == n && s[i] == ',')) {
      m.fraction = std::string_view();
      m.has_fraction = false;
      return true;
    }
    if (s[i] == '\n' || s[i] == '\r') return false;
    const size_t frac_end = skip_digits(s, i + 1);
    if (frac_end == i + 1) return false;
    if (frac_end != n && !(frac_end + 1 == n && s[frac_end] == ',')) return false;
    m.fraction = std::string_view(s.data() + i, frac_end - i);
    m.has_fraction = true;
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
