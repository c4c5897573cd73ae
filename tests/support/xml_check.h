// A small strict XML reader for checking the SVG pictures: the document must
// be well-formed XML 1.0 (valid UTF-8 of XML characters, an optional
// declaration, comments, one root element, matching tags, quoted and unique
// attributes, only the five named entities and character references).
// Elements keep their attributes and children in document order; text and
// attribute values are decoded.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xmltest {

struct Element {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<Element> children;
  std::string text;  // the element's own character data, concatenated

  // The value of attribute `key`, or nullptr.
  const std::string* attr(std::string_view key) const;
  // The attribute read as a number (NaN if missing or not a number).
  double number(std::string_view key) const;
};

// Parses `doc`; false, with a description in `error`, if it is not
// well-formed.
bool parse(std::string_view doc, Element& root, std::string& error);

// Every element below and including `root` whose class attribute is `cls`,
// in document order.
std::vector<const Element*> by_class(const Element& root, std::string_view cls);

}  // namespace xmltest
