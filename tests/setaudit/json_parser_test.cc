// The JSON checker used on the reports must itself accept and refuse the
// right documents, or the report tests prove nothing.
#include "json_parser.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonParser, AcceptsValidDocuments) {
  // Covers each short escape, a surrogate pair, UTF-8 written raw, and numbers with a signed
  // exponent.
  const char* ok[] = {
      "{}", " {\n\t\"a\": 1,\n\t\"b\": [true, false, null]\n}\n", "0", "-0.5e+3",
      "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\"", "\"caf\xc3\xa9\"",
      "{\"x\": {\"y\": 1e-05}}",
  };
  for (const char* doc : ok) {
    jsontest::Value v;
    std::string err;
    EXPECT_TRUE(jsontest::parse(doc, v, err)) << doc << ": " << err;
  }
}

TEST(JsonParser, RefusesInvalidDocuments) {
  const char* bad[] = {
      "", "{", "{\"a\": 1,}", "{\"a\": 1}}", "[1,]", "nan", "-nan", "inf",
      "{\"a\": nan}", "01", "1.", ".5", "1e", "+1", "{a: 1}", "\"tab\there\"",
      "\"\\x\"", "\"\\ud800\"", "\"\xff\"", "\"\xc0\xaf\"", "{\"a\" 1}",
      "{\"a\": 1 \"b\": 2}", "'a'", "\"unterminated",
  };
  for (const char* doc : bad) {
    jsontest::Value v;
    std::string err;
    EXPECT_FALSE(jsontest::parse(doc, v, err)) << doc;
  }
}

TEST(JsonParser, KeepsMembersInOrderAndDecodesStrings) {
  jsontest::Value v;
  std::string err;
  // The names are deliberately not in alphabetical order, so a container that sorts its members
  // would fail the checks below.
  ASSERT_TRUE(jsontest::parse("{\"b\": \"q\\\"\\u0001\", \"a\": 2.5}", v, err)) << err;
  ASSERT_EQ(v.members.size(), 2u);
  EXPECT_EQ(v.members[0].first, "b");
  EXPECT_EQ(v.members[0].second.text, "q\"\x01");
  EXPECT_EQ(v.get("a")->text, "2.5");
  EXPECT_EQ(v.get("c"), nullptr);
}

}  // namespace
