/*
 * Appends numbers and JSON strings to a caller's buffer in a form that does not depend on the
 * locale. Strings are walked one UTF-8 sequence at a time, and whatever is not valid is replaced,
 * so the output is valid UTF-8 for any input bytes.
 */
#include "format.h"

#include <charconv>

namespace setaudit {

void append_real(std::string& out, double v) {
  // to_chars with the general format and a precision is "%.*g" without the
  // locale; "%g" is precision 6.
  char buf[64];
  // Six significant digits with sign and exponent, as in -1.23457e-308, fit easily in the buffer,
  // so the error code needs no check.
  const auto r = std::to_chars(buf, buf + sizeof buf, v,
                               std::chars_format::general, 6);
  out.append(buf, r.ptr);
}

void append_count(std::string& out, uint64_t v) {
  // The largest 64-bit value has 20 digits.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

std::string real_text(double v) {
  std::string s;
  append_real(s, v);
  return s;
}

namespace {

// Length of the valid UTF-8 sequence at the start of `s`, or 0.
size_t utf8_sequence(std::string_view s) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  // The bounds test comes first, so a sequence cut off by the end of the string yields 0 instead
  // of a read past it.
  const auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xc0) == 0x80; };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  // Lead bytes 0xc0 and 0xc1 are left out because they could only start overlong forms.
  if (c >= 0xc2 && c <= 0xdf) return cont(1) ? 2 : 0;
  if (c >= 0xe0 && c <= 0xef) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xe0 && b(1) < 0xa0) return 0;   // overlong
    if (c == 0xed && b(1) >= 0xa0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xf0 && c <= 0xf4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xf0 && b(1) < 0x90) return 0;   // overlong
    if (c == 0xf4 && b(1) >= 0x90) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      switch (c) {
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
      }
      ++i;
    } else {
      const size_t k = utf8_sequence(s.substr(i));
      if (k == 0) {
        out += "\\ufffd";
        // Only one byte is skipped, so decoding resumes at the next possible start: the bytes e2
        // 82 41 give two replacements and then the letter A.
        ++i;
      } else {
        out.append(s.substr(i, k));
        i += k;
      }
    }
  }
  out += '"';
}

}  // namespace setaudit
