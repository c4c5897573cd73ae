/*
 * Checks and decodes JSON by recursive descent over a string view. parse() clears the output and
 * runs document() on a new Parser; value() picks a method by the next byte, and object() and
 * array() call value() again one level deeper. The methods share the position i_, which only moves
 * forward and on success stands just past what was read. A failure sets error_ and returns false
 * through every caller up to document(), which adds the offset.
 */
#include "json_parser.h"

#include "test_text.h"

namespace jsontest {

namespace {

// Holds a view, so the text must outlive the parser. The position isn't reset, so an instance
// serves one document.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  // The offset is where reading stopped, which can be just past the culprit: for "\x" in quotes it
  // is 3, after the x. On failure v may hold the part read so far.
  bool document(Value& v, std::string& error) {
    ws();
    if (!value(v, 0)) {
      error = error_ + " at offset " + std::to_string(i_);
      return false;
    }
    ws();
    // Catches what a complete value leaves behind, such as the second brace of {"a": 1}} at offset
    // 8.
    if (i_ != s_.size()) {
      error = "text after the value at offset " + std::to_string(i_);
      return false;
    }
    return true;
  }

 private:
  bool fail(const char* what) {
    error_ = what;
    return false;
  }
  void ws() {
    while (i_ < s_.size() &&
           (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
      ++i_;
  }
  // substr stops at the end of the text, so a cut-off word simply compares unequal. A longer word
  // such as truex passes here, and the caller then refuses the x.
  bool literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return fail("bad literal");
    i_ += word.size();
    return true;
  }
  bool value(Value& v, int depth) {
    // Bounds the recursion and so the stack. The outermost value has depth 0, so 65 nested arrays
    // pass and the 66th is refused.
    if (depth > 64) return fail("nesting too deep");
    if (i_ >= s_.size()) return fail("value expected");
    const char c = s_[i_];
    if (c == '{') return object(v, depth);
    if (c == '[') return array(v, depth);
    if (c == '"') {
      v.kind = Value::kString;
      return string(v.text);
    }
    if (c == 't') { v.kind = Value::kBool; v.boolean = true; return literal("true"); }
    // boolean keeps its default false, which relies on v being a fresh Value; parse(), object()
    // and array() see to that.
    if (c == 'f') { v.kind = Value::kBool; return literal("false"); }
    if (c == 'n') { v.kind = Value::kNull; return literal("null"); }
    // Anything else has to be a number, so nan, +1 and 'a' end here with "number expected".
    return number(v);
  }
  bool object(Value& v, int depth) {
    v.kind = Value::kObject;
    ++i_;
    ws();
    // The empty object is handled before the loop because the loop insists on a member name. That
    // is also what refuses the trailing comma in {"a": 1,}.
    if (i_ < s_.size() && s_[i_] == '}') { ++i_; return true; }
    for (;;) {
      ws();
      if (i_ >= s_.size() || s_[i_] != '"') return fail("member name expected");
      std::string key;
      if (!string(key)) return false;
      ws();
      if (i_ >= s_.size() || s_[i_] != ':') return fail("':' expected");
      ++i_;
      ws();
      Value member;
      if (!value(member, depth + 1)) return false;
      // Repeated names are all kept, in the order written.
      v.members.emplace_back(std::move(key), std::move(member));
      ws();
      if (i_ < s_.size() && s_[i_] == ',') { ++i_; continue; }
      if (i_ < s_.size() && s_[i_] == '}') { ++i_; return true; }
      return fail("',' or '}' expected");
    }
  }
  bool array(Value& v, int depth) {
    v.kind = Value::kArray;
    ++i_;
    ws();
    if (i_ < s_.size() && s_[i_] == ']') { ++i_; return true; }
    for (;;) {
      ws();
      Value item;
      if (!value(item, depth + 1)) return false;
      v.items.push_back(std::move(item));
      ws();
      if (i_ < s_.size() && s_[i_] == ',') { ++i_; continue; }
      if (i_ < s_.size() && s_[i_] == ']') { ++i_; return true; }
      return fail("',' or ']' expected");
    }
  }
  // Needs at least one digit. It sets no message on failure, so each caller supplies its own.
  bool digits() {
    const size_t from = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    return i_ > from;
  }
  bool number(Value& v) {
    v.kind = Value::kNumber;
    const size_t from = i_;
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    // A leading zero must stand alone: 01 is read as 0, and the 1 is left for the caller to
    // refuse.
    if (i_ < s_.size() && s_[i_] == '0') {
      ++i_;
    } else if (!digits()) {
      return fail("number expected");
    }
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (!digits()) return fail("digits expected after '.'");
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (!digits()) return fail("digits expected in the exponent");
    }
    // The number is stored as written and not converted, so no precision is lost.
    v.text = std::string(s_.substr(from, i_ - from));
    return true;
  }
  bool hex4(unsigned& cp) {
    // i_ never exceeds the size, so the unsigned subtraction can't wrap.
    if (s_.size() - i_ < 4) return fail("short \\u escape");
    cp = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_++];
      cp <<= 4;
      if (c >= '0' && c <= '9') cp |= c - '0';
      else if (c >= 'a' && c <= 'f') cp |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') cp |= c - 'A' + 10;
      else return fail("bad \\u escape");
    }
    return true;
  }
  // Length of the valid UTF-8 sequence at i_, or 0.
  size_t utf8_at() const {
    // Yields 0 past the end, which is no continuation byte, so a truncated sequence fails without
    // a separate length check.
    const auto b = [&](size_t k) {
      return i_ + k < s_.size() ? static_cast<unsigned char>(s_[i_ + k]) : 0u;
    };
    const auto cont = [&](size_t k) { return (b(k) & 0xc0) == 0x80; };
    const unsigned c = b(0);
    // Lead bytes c0 and c1 could only start overlong forms, so the range begins at c2.
    if (c >= 0xc2 && c <= 0xdf) return cont(1) ? 2 : 0;
    if (c >= 0xe0 && c <= 0xef) {
      if (!cont(1) || !cont(2)) return 0;
      // After e0 a second byte below a0 would be overlong; after ed one from a0 up would encode a
      // surrogate, as ed a0 80 does for U+D800.
      if ((c == 0xe0 && b(1) < 0xa0) || (c == 0xed && b(1) >= 0xa0)) return 0;
      return 3;
    }
    if (c >= 0xf0 && c <= 0xf4) {
      if (!cont(1) || !cont(2) || !cont(3)) return 0;
      // Refuses overlong forms below U+10000 and values above U+10FFFF.
      if ((c == 0xf0 && b(1) < 0x90) || (c == 0xf4 && b(1) >= 0x90)) return 0;
      return 4;
    }
    return 0;
  }
  // Expects i_ on the opening quote and appends to `out`, which both callers pass in empty.
  bool string(std::string& out) {
    ++i_;  // opening quote
    for (;;) {
      if (i_ >= s_.size()) return fail("unterminated string");
      const unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') { ++i_; return true; }
      if (c < 0x20) return fail("control character in a string");
      if (c == '\\') {
        ++i_;
        if (i_ >= s_.size()) return fail("unterminated escape");
        const char e = s_[i_++];
        switch (e) {
          case '"': out += '"'; break;
          case '\\': out += '\\'; break;
          case '/': out += '/'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'u': {
            unsigned cp;
            if (!hex4(cp)) return false;
            if (cp >= 0xd800 && cp <= 0xdbff) {
              unsigned lo;
              if (s_.substr(i_, 2) != "\\u") return fail("lone surrogate");
              i_ += 2;
              if (!hex4(lo)) return false;
              if (lo < 0xdc00 || lo > 0xdfff) return fail("bad surrogate pair");
              // Each half carries ten bits: d83d de00 gives 10000 + f400 + 200 = 1f600 in hex.
              cp = 0x10000 + ((cp - 0xd800) << 10) + (lo - 0xdc00);
            } else if (cp >= 0xdc00 && cp <= 0xdfff) {
              return fail("lone surrogate");
            }
            testsupport::append_utf8(out, cp);
            break;
          }
          default: return fail("bad escape");
        }
      } else if (c < 0x80) {
        out += static_cast<char>(c);
        ++i_;
      } else {
        const size_t k = utf8_at();
        if (k == 0) return fail("invalid UTF-8 in a string");
        out.append(s_.substr(i_, k));
        i_ += k;
      }
    }
  }

  std::string_view s_;
  size_t i_ = 0;
  std::string error_;
};

}  // namespace

bool parse(std::string_view doc, Value& out, std::string& error) {
  out = Value();
  return Parser(doc).document(out, error);
}

}  // namespace jsontest
