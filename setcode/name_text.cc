/*
 * Writes item names so that they can be read back from a line of text, and reads them again.
 * append_name() leaves a plain name bare and puts others in double quotes with escapes;
 * read_name() undoes both forms. The two must change together, or files already written stop being
 * readable.
 */
#include "name_text.h"

namespace setcode {
namespace {

bool needs_quotes(std::string_view name) {
  if (name.empty() || name == "*") return true;
  // The bytes are taken as unsigned, so those of UTF-8 sequences, from 0x80 up, are not mistaken
  // for control characters.
  for (unsigned char c : name)
    if (c <= ' ' || c == 0x7F || c == '"' || c == '\\') return true;
  return false;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void append_name(std::string& out, std::string_view name) {
  if (!needs_quotes(name)) {
    out.append(name);
    return;
  }
  out += '"';
  for (unsigned char c : name) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < ' ' || c == 0x7F) {
          constexpr char kHex[] = "0123456789abcdef";
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Returns how many bytes of text the name took, so a caller can go on behind it: "a b" in its
// quotes takes 5. 0 means empty or malformed text, and name may then hold a part.
size_t read_name(std::string_view text, std::string& name) {
  name.clear();
  if (text.empty()) return 0;
  if (text[0] != '"') {
    const size_t end = text.find(' ');
    name.assign(text.substr(0, end));
    return name.size();
  }
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') return i + 1;
    if (c != '\\') {
      name += c;
      continue;
    }
    if (++i == text.size()) return 0;
    switch (text[i]) {
      case '"': name += '"'; break;
      case '\\': name += '\\'; break;
      case 'n': name += '\n'; break;
      case 't': name += '\t'; break;
      case 'r': name += '\r'; break;
      case 'x': {
        // i is at the x, and both hex digits must lie within text.
        if (i + 2 >= text.size()) return 0;
        const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
        if (hi < 0 || lo < 0) return 0;
        name += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default: return 0;
    }
  }
  return 0;
}

}  // namespace setcode
