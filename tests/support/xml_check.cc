/*
 * Checks a document against strict XML rules and builds a tree of elements from it. The parser
 * first validates every character of the text, then moves a single position through it by
 * recursive descent, one call of element() per nested element. A step that fails records a message
 * with its byte offset and returns false, which its callers pass straight up, so the root may be
 * left partly filled. Searches by class then walk the tree and return pointers into it.
 */
#include "xml_check.h"

#include <cmath>
#include <cstdlib>

#include "test_text.h"

namespace xmltest {

const std::string* Element::attr(std::string_view key) const {
  for (const auto& a : attrs)
    if (a.first == key) return &a.second;
  return nullptr;
}

// The whole value must be a number: "1.5" gives 1.5, but "12px" stops strtod at 'p' and gives NaN.
// The empty value is tested apart, because strtod would stop at its terminator and yield 0.
double Element::number(std::string_view key) const {
  const std::string* v = attr(key);
  if (v == nullptr || v->empty()) return std::nan("");
  char* end = nullptr;
  const double d = std::strtod(v->c_str(), &end);
  return *end == '\0' ? d : std::nan("");
}

namespace {

// Decodes one UTF-8 character at s[i]; 0 on a malformed sequence.
size_t decode(std::string_view s, size_t i, unsigned& cp) {
  // Plain char may be signed, so bytes are compared as unsigned values.
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned c = b(i);
  size_t len;
  unsigned min;
  if (c < 0x80) return cp = c, 1;
  // C0 and C1 could only begin overlong forms, and 80 to BF are continuation bytes, so none of
  // them is accepted as a lead byte.
  if (c >= 0xC2 && c <= 0xDF) len = 2, min = 0x80, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) len = 3, min = 0x800, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) len = 4, min = 0x10000, cp = c & 0x07;
  else return 0;
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Refuses overlong forms the lead byte doesn't reveal: E0 80 80 decodes to 0, below the 0x800
  // that needs three bytes. Surrogates and values above 0x10FFFF pass here and are left to
  // xml_char().
  return cp < min ? 0 : len;
}

// Shuts out the control characters other than tab, line feed and carriage return, the surrogates,
// and 0xFFFE and 0xFFFF.
bool xml_char(unsigned cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  bool document(Element& root, std::string& error) {
    // With the whole text validated up front, the later steps can go byte by byte and copy
    // multi-byte characters unexamined.
    for (size_t i = 0; i < s_.size();) {
      unsigned cp;
      const size_t len = decode(s_, i, cp);
      if (len == 0 || !xml_char(cp)) return fail(error, "not a valid XML character", i);
      i += len;
    }
    // The position is still 0, so a declaration is accepted only at the very start; after a blank,
    // its '?' fails as an element name.
    if (starts("<?xml")) {
      const size_t end = s_.find("?>", pos_);
      if (end == std::string_view::npos) return fail(error, "unclosed declaration", pos_);
      pos_ = end + 2;
    }
    if (!misc(error)) return false;
    if (!starts("<")) return fail(error, "no root element", pos_);
    if (!element(root, error)) return false;
    if (!misc(error)) return false;
    if (pos_ != s_.size()) return fail(error, "content after the root element", pos_);
    return true;
  }

 private:
  bool fail(std::string& error, const char* what, size_t at) {
    error = std::string(what) + " at byte " + std::to_string(at);
    return false;
  }
  // At the end of the text substr() gives an empty view, which matches no token. The position must
  // never exceed the size, or substr() would throw.
  bool starts(std::string_view t) const { return s_.substr(pos_, t.size()) == t; }
  static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  void skip_space() {
    while (pos_ < s_.size() && space(s_[pos_])) ++pos_;
  }
  // Blanks and comments.
  bool misc(std::string& error) {
    for (;;) {
      skip_space();
      if (!starts("<!--")) return true;
      if (!comment(error)) return false;
    }
  }
  bool comment(std::string& error) {
    // XML allows no "--" inside a comment, so the first one found must belong to the closing
    // "-->"; "<!-- a -- b -->" is refused.
    const size_t end = s_.find("--", pos_ + 4);
    if (end == std::string_view::npos || s_.substr(end, 3) != "-->")
      return fail(error, "bad comment", pos_);
    pos_ = end + 3;
    return true;
  }
  static bool name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
  }
  static bool name_char(char c) {
    return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
  }
  bool name(std::string& out, std::string& error) {
    if (pos_ >= s_.size() || !name_start(s_[pos_])) return fail(error, "expected a name", pos_);
    const size_t b = pos_;
    while (pos_ < s_.size() && name_char(s_[pos_])) ++pos_;
    out.assign(s_.substr(b, pos_ - b));
    return true;
  }
  // An entity or character reference at '&'; appends its text.
  bool reference(std::string& out, std::string& error) {
    const size_t semi = s_.find(';', pos_);
    if (semi == std::string_view::npos) return fail(error, "unterminated reference", pos_);
    const std::string_view r = s_.substr(pos_ + 1, semi - pos_ - 1);
    if (r == "amp") out += '&';
    else if (r == "lt") out += '<';
    else if (r == "gt") out += '>';
    else if (r == "quot") out += '"';
    else if (r == "apos") out += '\'';
    else if (r.size() >= 2 && r[0] == '#') {
      // For "&#x41;" the reference is "#x41", the digits are "41" in base 16, and 'A' is appended.
      const bool hex = r[1] == 'x';
      const std::string digits(r.substr(hex ? 2 : 1));
      if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF"
                                                         : "0123456789") != std::string::npos)
        return fail(error, "bad character reference", pos_);
      const unsigned long cp = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
      // Eight digits at most, in either base, fit in 32 bits, so the cast to unsigned loses
      // nothing for a value that is accepted.
      if (digits.size() > 8 || !xml_char(static_cast<unsigned>(cp)))
        return fail(error, "reference to a non-character", pos_);
      testsupport::append_utf8(out, static_cast<unsigned>(cp));
    } else {
      return fail(error, "unknown entity", pos_);
    }
    pos_ = semi + 1;
    return true;
  }
  bool element(Element& e, std::string& error) {
    ++pos_;  // '<'
    if (!name(e.name, error)) return false;
    for (;;) {
      // Remembers where the blanks began: they are optional before ">" and "/>", but an attribute
      // needs at least one, so a="1"b="2" fails.
      const size_t before = pos_;
      skip_space();
      if (starts("/>")) {
        pos_ += 2;
        return true;
      }
      if (starts(">")) {
        ++pos_;
        break;
      }
      if (pos_ == before) return fail(error, "expected a blank before an attribute", pos_);
      std::string key, value;
      if (!name(key, error)) return false;
      skip_space();
      if (!starts("=")) return fail(error, "expected '='", pos_);
      ++pos_;
      skip_space();
      if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\''))
        return fail(error, "unquoted attribute value", pos_);
      const char quote = s_[pos_++];
      for (;;) {
        if (pos_ >= s_.size()) return fail(error, "unterminated attribute value", pos_);
        const char c = s_[pos_];
        if (c == quote) break;
        if (c == '<') return fail(error, "'<' in an attribute value", pos_);
        if (c == '&') {
          if (!reference(value, error)) return false;
        } else {
          value += c;
          ++pos_;
        }
      }
      ++pos_;
      // Tested before the attribute is added, since attr() would otherwise find the new one
      // itself.
      if (e.attr(key) != nullptr) return fail(error, "repeated attribute", pos_);
      e.attrs.emplace_back(std::move(key), std::move(value));
    }
    // Content up to the end tag.
    for (;;) {
      if (pos_ >= s_.size()) return fail(error, "unclosed element", pos_);
      // The longer tokens are tested before the plain "<", which would otherwise take end tags and
      // comments for child elements.
      if (starts("</")) {
        pos_ += 2;
        std::string end;
        if (!name(end, error)) return false;
        skip_space();
        if (end != e.name || !starts(">")) return fail(error, "mismatched end tag", pos_);
        ++pos_;
        return true;
      }
      if (starts("<!--")) {
        if (!comment(error)) return false;
      } else if (starts("<![CDATA[") || starts("<!") || starts("<?")) {
        return fail(error, "unexpected markup", pos_);
      } else if (starts("<")) {
        // The child is built in place. Its own parsing appends only to its own vectors, so the
        // reference to it stays valid throughout the call.
        e.children.emplace_back();
        if (!element(e.children.back(), error)) return false;
      } else if (starts("&")) {
        if (!reference(e.text, error)) return false;
      } else if (starts("]]>")) {
        return fail(error, "']]>' in text", pos_);
      } else {
        // Text on both sides of a child is joined: "a<b>c</b>d" inside an element leaves it the
        // text "ad".
        e.text += s_[pos_++];
      }
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
};

// Adds a parent before its children, which gives document order. The attribute is compared whole,
// so class="a b" does not match "a".
void collect(const Element& e, std::string_view cls, std::vector<const Element*>& out) {
  const std::string* c = e.attr("class");
  if (c != nullptr && *c == cls) out.push_back(&e);
  for (const Element& child : e.children) collect(child, cls, out);
}

}  // namespace

bool parse(std::string_view doc, Element& root, std::string& error) {
  // Starts from an empty element, so that nothing of an earlier parse remains in the tree.
  root = Element();
  return Parser(doc).document(root, error);
}

// The pointers lead into `root`, which must outlive them and stay unchanged while they are in use.
std::vector<const Element*> by_class(const Element& root, std::string_view cls) {
  std::vector<const Element*> out;
  collect(root, cls, out);
  return out;
}

}  // namespace xmltest
