// The arithmetic of itemset lines: the counts of the lines of a node by key
// length (polynomials in the text length), the text that follows the key
// on the lines of one support, the bytes of one line, and the checked sums
// and products of line counts and offsets.
//
// Every count and offset of a collection fits 64 bits or the collection is
// refused: add_checked and mul_checked throw FimError instead of wrapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "collection_form.h"
#include "errors.h"
#include "item_text.h"

namespace setmine {

[[noreturn]] inline void too_large() {
  throw fim::FimError(
      "Error: the collection would have more than 18446744073709551615 lines or bytes");
}

inline uint64_t add_checked(uint64_t a, uint64_t b) {
  uint64_t r;
  if (__builtin_add_overflow(a, b, &r)) too_large();
  return r;
}

inline uint64_t mul_checked(uint64_t a, uint64_t b) {
  uint64_t r;
  if (__builtin_mul_overflow(a, b, &r)) too_large();
  return r;
}

// Number of subsets of some items by the total text length of their keys:
// coefficient x counts the subsets whose items take x characters.
using Poly = std::vector<uint64_t>;

// out = in * (1 + z^len).
inline void add_item(const Poly& in, uint32_t len, Poly& out) {
  out.assign(in.size() + len, 0);
  for (size_t x = 0; x < in.size(); ++x) {
    out[x] = add_checked(out[x], in[x]);
    out[x + len] = add_checked(out[x + len], in[x]);
  }
}

// What follows the key on every line of one support: "(S)\n" in plain
// text, "\": S,\n" in JSON (the key's closing quote included).
struct Suffix {
  char text[32];
  uint32_t len;
};

inline Suffix make_suffix(uint32_t support, Form form) {
  Suffix s;
  char* p = s.text;
  if (form == Form::kPlain) {
    *p++ = '(';
    p += fim::put_decimal(support, p);
    *p++ = ')';
  } else {
    *p++ = '"';
    *p++ = ':';
    *p++ = ' ';
    p += fim::put_decimal(support, p);
    *p++ = ',';
  }
  *p++ = '\n';
  s.len = static_cast<uint32_t>(p - s.text);
  return s;
}

// Bytes of a line whose key (in plain length: every item with its
// separator) takes `key` characters. The empty JSON key is "*".
inline uint64_t line_length(uint64_t key, const Suffix& s, Form form) {
  return (form == Form::kJson && key == 0) ? 2 + s.len : key + s.len;
}

}  // namespace setmine
