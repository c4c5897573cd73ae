// A small strict JSON parser for checking the JSON report (RFC 8259: one
// value, no trailing commas, no NaN, strings of valid UTF-8 with the standard
// escapes). Objects keep their members in order.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jsontest {

struct Value {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  std::string text;  // number as written, or the decoded string
  std::vector<Value> items;
  std::vector<std::pair<std::string, Value>> members;

  // The member named `key` of an object, or nullptr.
  const Value* get(std::string_view key) const {
    for (const auto& m : members)
      if (m.first == key) return &m.second;
    return nullptr;
  }
};

// Parses `doc` as one JSON value. Returns false, with a description of the
// first problem in `error`, if it is not valid JSON.
bool parse(std::string_view doc, Value& out, std::string& error);

}  // namespace jsontest
