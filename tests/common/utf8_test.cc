// UTF-8 well-formedness against a decoder written the long way: the code
// point of the sequence, then the rules on its range.
#include "utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The length of the well-formed sequence at the start of `s`, or 0.
size_t reference_length(const std::string& s) {
  // Expects at least one byte in `s`.
  const unsigned char c = static_cast<unsigned char>(s[0]);
  size_t len;
  uint32_t cp, min;
  if (c < 0x80) return 1;
  // `min` is the smallest code point that needs `len` bytes. C0 80 decodes to 0, below 0x80, and
  // is rejected as overlong.
  if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F, min = 0x80;
  else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F, min = 0x800;
  else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07, min = 0x10000;
  else return 0;
  if (s.size() < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    const unsigned char b = static_cast<unsigned char>(s[k]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = cp << 6 | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

std::string hex(const std::string& s) {
  std::string h;
  for (unsigned char c : s) h += "0123456789abcdef"[c >> 4], h += "0123456789abcdef"[c & 15], h += ' ';
  return h;
}

TEST(Utf8, AgreesWithADecoderOnEverySequenceOfUpToThreeBytes) {
  std::string s;
  for (int a = 0; a < 256; ++a)
    for (int b = -1; b < 256; ++b)
      for (int c = -1; c < 256; ++c) {
        // -1 stands for an absent byte. A third byte without a second would only repeat the
        // two-byte sequences.
        if (b < 0 && c >= 0) continue;
        s.clear();
        s += static_cast<char>(a);
        if (b >= 0) s += static_cast<char>(b);
        if (c >= 0) s += static_cast<char>(c);
        ASSERT_EQ(utf8::sequence_length(s, 0), reference_length(s)) << hex(s);
      }
}

TEST(Utf8, AgreesWithADecoderOnFourByteSequences) {
  // From the last three-byte lead to the first byte past the four-byte pattern. The later bytes
  // are taken at and around the edges of the continuation range 80 to BF, and d = -1 cuts the
  // sequence short.
  for (int a = 0xEF; a <= 0xF8; ++a)
    for (int b = 0; b < 256; ++b)
      for (int c : {0x00, 0x7F, 0x80, 0xBF, 0xC0})
        for (int d : {-1, 0x41, 0x80, 0xBF, 0xFF}) {
          std::string s = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
          if (d >= 0) s += static_cast<char>(d);
          ASSERT_EQ(utf8::sequence_length(s, 0), reference_length(s)) << hex(s);
        }
}

TEST(Utf8, ASequenceIsMeasuredWhereItStarts) {
  const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x80";
  // One entry for each of the 11 bytes: the length at a lead byte, 0 inside a sequence and for the
  // stray 80 at the end.
  const size_t expected[] = {1, 2, 0, 3, 0, 0, 4, 0, 0, 0, 0};
  for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(utf8::sequence_length(s, i), expected[i]) << i;
}

}  // namespace
