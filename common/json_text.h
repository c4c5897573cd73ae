// JSON text for the writers of JSON files (setaudit's report, permsig's
// summary file): strings that are always valid JSON, whatever bytes they
// are given.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "utf8.h"

namespace jsontext {

// Appends `s` as a JSON string with its quotes: quote, backslash and control
// characters escaped; bytes that are not valid UTF-8 become U+FFFD, so the
// result is always valid JSON.
inline void append_string(std::string& out, std::string_view s) {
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
      const size_t k = utf8::sequence_length(s, i);
      if (k == 0) {
        out += "\\ufffd";
        ++i;
      } else {
        out.append(s.substr(i, k));
        i += k;
      }
    }
  }
  out += '"';
}

// True when every byte of `s` belongs to a well-formed UTF-8 sequence, so
// that append_string writes it without a replacement.
inline bool is_valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t k = utf8::sequence_length(s, i);
    if (k == 0) return false;
    i += k;
  }
  return true;
}

// Appends `v` as the shortest decimal that reads back as the same double
// (std::to_chars), or null for an infinity or a NaN, which JSON cannot
// write.
inline void append_number(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

inline void append_number(std::string& out, int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace jsontext
