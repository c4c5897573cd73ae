/*
 * Turns text into the forms that tests need: case names, filled-in placeholders, UTF-8 bytes and C
 * string literals. The functions are independent of each other and keep no state.
 */
#include "test_text.h"

#include <cctype>
#include <cstdio>

namespace testsupport {

std::string case_name(const std::string& name) {
  std::string n = name;
  for (char& c : n)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = '_';
  return n;
}

std::string substitute(std::string text,
                       const std::vector<std::pair<std::string, std::string>>& values) {
  // The search resumes after the inserted value, so a value that contains its own placeholder is
  // not expanded again; later pairs do act on it.
  for (const auto& [from, to] : values)
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
      text.replace(at, from.size(), to);
  return text;
}

// Each branch puts the high bits in the lead byte and six bits in each byte after it: 0x20AC
// becomes E2 82 AC.
void append_utf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

std::string readable(const std::string& bytes) {
  std::string s = "\"";
  bool after_hex = false;  // a hex digit next would extend the escape
  for (unsigned char c : bytes) {
    // Closing and reopening the literal ends the escape: byte 0x01 followed by 'a' gives "\x01"
    // "a", where "\x01a" would read as one escape.
    if (after_hex && isxdigit(c)) s += "\" \"";
    after_hex = false;
    if (c == '"' || c == '\\') {
      s += '\\';
      s += (char)c;
    } else if (c == '\n') {
      s += "\\n";
    } else if (c == '\r') {
      s += "\\r";
    } else if (c == '\t') {
      s += "\\t";
    } else if (c >= 0x20 && c < 0x7f) {
      s += (char)c;
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      s += hex;
      after_hex = true;
    }
  }
  return s + "\"";
}

}  // namespace testsupport
