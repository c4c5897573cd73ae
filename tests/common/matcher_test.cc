// The hand-written line matchers against std::regex built from the same
// pattern texts: hand-picked edge cases, then generated and mutated lines.
#include "velora_regex.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

// The capture groups of a match, whichever result type the matcher fills:
// group 1 (and whether it takes part) and group 2.
struct Groups {
  // Both views point into the line that was matched, so the line must outlive them; differ also
  // computes offsets from their data pointers.
  std::string_view g1;
  bool g1_matched = false;
  std::string_view g2;
};

// The matcher is a template argument, so every instantiation has the same plain function type and
// fits the `match` pointer in Grammar. On a failed match `g` is left untouched.
template <const auto& matcher>
bool itemset_groups(std::string_view s, Groups& g) {
  velora::ItemsetMatch m;
  if (!matcher.match(s, m)) return false;
  g = {m.key, true, m.support};
  return true;
}

// The fraction is optional, so its flag is passed on as group 1 taking part or not. Group 2 stays
// empty, which is why these grammars set has_group2 to false.
template <const auto& matcher>
bool parameter_groups(std::string_view s, Groups& g) {
  velora::ParameterMatch m;
  if (!matcher.match(s, m)) return false;
  g = {m.fraction, m.has_fraction, {}};
  return true;
}

struct Grammar {
  const char* name;
  const char* pattern;
  bool (*match)(std::string_view, Groups&);
  bool has_group2;
};

// The names are what the `grammar` field of the edge cases is compared with, and the positions are
// shared with references(), which is built by walking this table.
const Grammar kGrammars[] = {
    {"FIre", velora::FIre_pattern, itemset_groups<velora::FIre>, true},
    {"JSONFIre", velora::JSONFIre_pattern, itemset_groups<velora::JSONFIre>, true},
    {"epsilonRe", velora::epsilonRe_pattern, parameter_groups<velora::epsilonRe>, false},
    {"thetaRe", velora::thetaRe_pattern, parameter_groups<velora::thetaRe>, false},
};

// Compiles the patterns once, on first use, since differ runs for every generated line. Entry k
// belongs to kGrammars[k].
const std::vector<std::regex>& references() {
  static const std::vector<std::regex> res = [] {
    std::vector<std::regex> v;
    for (const auto& g : kGrammars)
      v.emplace_back(g.pattern, std::regex::ECMAScript | std::regex::optimize);
    return v;
  }();
  return res;
}

std::string show(const std::string& s) {
  std::string out;
  // Going through unsigned char keeps high bytes positive, so 0xff prints as \xff and not as a
  // sign-extended int. The backslash is escaped too, as \x5c, so that it can't be mistaken for the
  // start of an escape.
  for (unsigned char c : s) {
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

// Compares one line under every grammar; returns an empty string when the
// matcher and the reference agree, else a description of the difference.
std::string differ(const std::string& line) {
  for (size_t k = 0; k < std::size(kGrammars); ++k) {
    const Grammar& g = kGrammars[k];
    std::smatch rm;
    const bool ref = std::regex_match(line, rm, references()[k]);
    Groups m;
    const bool got = g.match(line, m);
    // Groups are compared by offset and length, not by text, so equal text at the wrong place
    // counts as a difference. In "3 1 (5)" group 1 is "0+4" and group 2 is "5+1".
    auto where = [&](std::string_view v) {
      return std::to_string(v.data() - line.data()) + "+" + std::to_string(v.size());
    };
    auto ref_where = [&](int i) {
      return std::to_string(rm.position(i)) + "+" + std::to_string(rm.length(i));
    };
    if (ref != got)
      return std::string(g.name) + ": regex " + (ref ? "matches" : "rejects") +
             " \"" + show(line) + "\"";
    if (!ref) continue;
    // Offsets are compared only when the group takes part. Without a fraction, as in "eps: 1", the
    // matcher's view need not point into the line, and subtracting pointers would mean nothing.
    if (rm[1].matched != m.g1_matched ||
        (m.g1_matched && ref_where(1) != where(m.g1)))
      return std::string(g.name) + ": group 1 differs on \"" + show(line) + "\"";
    if (g.has_group2 && ref_where(2) != where(m.g2))
      return std::string(g.name) + ": group 2 differs on \"" + show(line) + "\"";
  }
  return "";
}

struct Expect {
  const char* line;
  const char* grammar;  // the only grammar that matches, or "" for none
  const char* g1;       // nullptr: group 1 does not take part
  const char* g2;
};

// Each line goes through two checks: the matcher must agree with the regex, and both must give the
// result written in the table. The second check catches a mistake in a pattern itself, which
// agreement alone would not show.
TEST(Matchers, EdgeCases) {
  const Expect cases[] = {
      {"(10)", "FIre", "", "10"},
      {"3 1 (5)", "FIre", "3 1 ", "5"},
      {"007 (00)", "FIre", "007 ", "00"},
      {"1(5)", "", nullptr, nullptr},        // no space after the last item
      {"1  2 (5)", "", nullptr, nullptr},    // two spaces between items
      {" 1 (5)", "", nullptr, nullptr},      // indentation
      {"1 (5) ", "", nullptr, nullptr},      // trailing text
      {"1 ()", "", nullptr, nullptr},        // empty support
      {"1 (5)\r", "", nullptr, nullptr},     // carriage return
      {"  \"1_2\": 5,", "JSONFIre", "1_2", "5"},
      {"\"*\": 10", "JSONFIre", "*", "10"},
      {"\t\v\f\r\n \"7\": 0,", "JSONFIre", "7", "0"},
      {"\"1_2\": 5, ", "", nullptr, nullptr},
      {"\"1_2\": 5,\r", "", nullptr, nullptr},
      {"\"\": 5", "", nullptr, nullptr},
      {"\"_1\": 5", "", nullptr, nullptr},
      {"\"1_\": 5", "", nullptr, nullptr},
      {"\"1__2\": 5", "", nullptr, nullptr},
      {"\"*1\": 5", "", nullptr, nullptr},
      {"\"1_*\": 5", "", nullptr, nullptr},
      {"\"1 2\": 5", "", nullptr, nullptr},
      {"\"1\":5", "", nullptr, nullptr},
      {"\"1\":  5", "", nullptr, nullptr},
      {"\"1\" : 5", "", nullptr, nullptr},
      {"\"1\": 5,,", "", nullptr, nullptr},
      {"eps: 0.05,", "epsilonRe", ".05", nullptr},
      {"  eps: 1", "epsilonRe", nullptr, nullptr},
      {"eps: 1e5", "epsilonRe", "e5", nullptr},
      {"eps: 0x5", "epsilonRe", "x5", nullptr},
      {"eps: 12,3", "epsilonRe", ",3", nullptr},
      {"eps: 12,", "epsilonRe", nullptr, nullptr},
      {"eps: .5", "", nullptr, nullptr},
      {"eps: 1e-5", "", nullptr, nullptr},
      {"eps: 1.5\r", "", nullptr, nullptr},
      {"eps: 1\r5", "", nullptr, nullptr},
      {"eps:0.1", "", nullptr, nullptr},
      {"minimum_frequency: 0.1", "thetaRe", ".1", nullptr},
      {"\tminimum_frequency: 1,", "thetaRe", nullptr, nullptr},
      {"minimum_frequency: 1.", "", nullptr, nullptr},
      {"# size: 5", "", nullptr, nullptr},
      {"", "", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // The copy must live through the loop below, because the groups are views into it.
    const std::string line = c.line;
    EXPECT_EQ(differ(line), "");
    for (const auto& g : kGrammars) {
      Groups m;
      const bool ok = g.match(line, m);
      // The name is compared for every grammar, so a row also demands that the other three reject
      // the line; an empty name demands that all four do.
      ASSERT_EQ(ok, std::string(g.name) == c.grammar) << g.name << " on " << show(line);
      if (!ok) continue;
      ASSERT_EQ(m.g1_matched, c.g1 != nullptr) << show(line);
      if (c.g1) {
        EXPECT_EQ(m.g1, c.g1) << show(line);
      }
      if (c.g2) {
        EXPECT_EQ(m.g2, c.g2) << show(line);
      }
    }
  }
}

// Pieces that lines are built from: fragments of all four grammars and
// single bytes of the alphabet the matchers must tell apart.
const std::vector<std::string>& pieces() {
  // The nul piece is built with a count, because a "\0" literal would give an empty string. No
  // piece may be empty: mutate reads piece[0] as its replacement byte.
  static const std::vector<std::string> p = {
      "eps: ", "minimum_frequency: ", "\"", "\": ", "(", ")", "_", "*", ",",
      ":", ".", " ", "  ", "\t", "\v", "\f", "\r", "\n", std::string(1, '\0'),
      "\x80", "\xff", "\xe9", "a", "e", "x", "Z", "0", "7", "12", "305", "00",
      "1 ", "22 ", "eps:", "minimum_frequency:", "-", "+", "#"};
  return p;
}

// Gives one to four digits, and leading zeros are possible, so numbers like 007 turn up.
std::string random_digits(std::mt19937_64& rng) {
  std::string s;
  const int len = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < len; ++i) s += static_cast<char>('0' + rng() % 10);
  return s;
}

std::string random_blanks(std::mt19937_64& rng) {
  static const char blanks[] = " \t\v\f\r\n";
  std::string s;
  const int len = static_cast<int>(rng() % 3);
  // The modulus is the number of blanks and leaves out the array's terminating nul.
  for (int i = 0; i < len; ++i) s += blanks[rng() % 6];
  return s;
}

// A line of one grammar, built from its rules.
std::string valid_line(std::mt19937_64& rng) {
  std::string s;
  // Cases 0 and 1 each build one itemset grammar. The default takes the other two values and
  // splits them between the two parameter names, so each grammar gets about a quarter of the
  // lines.
  switch (rng() % 4) {
    case 0: {
      // Zero items is a valid choice: it gives a line like "(10)", whose key is empty.
      const int items = static_cast<int>(rng() % 12);
      for (int i = 0; i < items; ++i) s += random_digits(rng) + " ";
      s += '(';
      s += random_digits(rng);
      s += ')';
      break;
    }
    case 1: {
      s = random_blanks(rng) + "\"";
      if (rng() % 5 == 0) {
        s += "*";
      } else {
        const int items = 1 + static_cast<int>(rng() % 10);
        for (int i = 0; i < items; ++i) {
          if (i) s += '_';
          s += random_digits(rng);
        }
      }
      s += "\": ";
      s += random_digits(rng);
      if (rng() % 2) s += ",";
      break;
    }
    default: {
      s = random_blanks(rng) + (rng() % 2 ? "eps: " : "minimum_frequency: ");
      s += random_digits(rng);
      if (rng() % 3) {
        // A fraction may begin with bytes other than a point, as in "eps: 1e5" or "eps: 12,3", so
        // the separator is drawn from nine different bytes.
        static const char any[] = ".,e x_\"\x80\t";
        s += any[rng() % 9];
        s += random_digits(rng);
      }
      if (rng() % 2) s += ",";
      break;
    }
  }
  return s;
}

// Random edits: insert, delete or replace a byte or a piece.
void mutate(std::string& s, std::mt19937_64& rng) {
  const int edits = 1 + static_cast<int>(rng() % 3);
  for (int e = 0; e < edits; ++e) {
    // The position can be one past the last byte, so that text can be added at the end. Erasing
    // does nothing there, and replacing appends the whole piece instead.
    const size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    const auto& piece = pieces()[rng() % pieces().size()];
    switch (rng() % 4) {
      case 0: s.insert(at, piece); break;
      case 1: if (at < s.size()) s.erase(at, 1 + rng() % 2); break;
      case 2: if (at < s.size()) s[at] = piece[0]; else s += piece; break;
      default: s.insert(at, 1, static_cast<char>(rng() % 256)); break;
    }
  }
}

std::string random_line(std::mt19937_64& rng) {
  std::string s;
  const int n = static_cast<int>(rng() % 12);
  for (int i = 0; i < n; ++i) s += pieces()[rng() % pieces().size()];
  return s;
}

// 10^6 lines in all, split into shards that run as separate tests.
constexpr int kShards = 8;
constexpr int kLinesPerShard = 125000;

class MatcherDifferential : public ::testing::TestWithParam<int> {};

TEST_P(MatcherDifferential, AgreesWithRegexEngine) {
  // The seed depends only on the shard number, so shards draw different lines and a failing one
  // repeats exactly when run again.
  std::mt19937_64 rng(1000 + GetParam());
  int matched = 0;
  for (int i = 0; i < kLinesPerShard; ++i) {
    std::string line;
    // Of every four lines one is valid, two are valid lines with one to three edits, and one is
    // put together from random pieces. The edited ones lie close to the border between match and
    // mismatch.
    switch (i % 4) {
      case 0: line = valid_line(rng); break;
      case 1:
      case 2: line = valid_line(rng); mutate(line, rng); break;
      default: line = random_line(rng); break;
    }
    if (line.size() > 300) line.resize(300);
    const std::string d = differ(line);
    ASSERT_EQ(d, "") << "line " << i << " of shard " << GetParam();
    Groups m;
    for (const auto& g : kGrammars) matched += g.match(line, m);
  }
  // The generator must exercise both outcomes.
  EXPECT_GT(matched, kLinesPerShard / 5);
  // With 125000 lines the limits are 25000 and 100000. The unedited valid lines alone number
  // 31250, enough for the lower limit.
  EXPECT_LT(matched, kLinesPerShard * 4 / 5);
}

// Range excludes its end, so the shards are 0 to 7.
INSTANTIATE_TEST_SUITE_P(Shards, MatcherDifferential, ::testing::Range(0, kShards));

TEST(Matchers, SeparatorsAtEveryOffsetOfLongKeys) {
  // A doubled, leading or trailing separator at each position of keys long
  // enough to be scanned in blocks, against the regex engine.
  for (size_t len = 14; len <= 40; ++len) {
    std::string digits(len, '7');
    for (size_t at = 0; at < len; ++at) {
      for (const char* sep : {" ", "  ", "_", "__"}) {
        std::string key = digits;
        key.insert(at, sep);
        // Only agreement is asked for, since the right answer varies: "77 77 (5)" is a match,
        // while "77 77(5)" lacks the space after its last item. The lengths 14 to 40 give 729
        // positions, and with four separators and three line forms 8748 lines.
        ASSERT_EQ(differ(key + " (5)"), "");
        ASSERT_EQ(differ(key + "(5)"), "");
        ASSERT_EQ(differ("\"" + key + "\": 5"), "");
      }
    }
  }
}

TEST(Matchers, VeryLongLines) {
  // Far beyond what the regex engine can take; checked against the rules.
  std::string items;
  for (int i = 0; i < 200000; ++i) items += std::to_string(i) + " ";
  velora::ItemsetMatch m;
  // The support has 30 digits, more than 64 bits can hold; a match returns its text and must not
  // depend on its value. The key includes the space after the last item, so its size equals that
  // of `items`.
  const std::string plain = items + "(123456789012345678901234567890)";
  ASSERT_TRUE(velora::FIre.match(plain, m));
  EXPECT_EQ(m.key.size(), items.size());
  EXPECT_EQ(m.support, "123456789012345678901234567890");
  EXPECT_FALSE(velora::FIre.match(plain + " ", m));
  EXPECT_FALSE(velora::FIre.match(" " + plain, m));

  std::string key;
  for (int i = 0; i < 200000; ++i) {
    if (i) key += '_';
    key += std::to_string(i);
  }
  // A long indentation comes before the long key. The line already ends in the one comma allowed,
  // so the extra one added below must make it fail.
  const std::string json = std::string(100000, ' ') + "\"" + key + "\": 5,";
  ASSERT_TRUE(velora::JSONFIre.match(json, m));
  EXPECT_EQ(m.key, key);
  EXPECT_FALSE(velora::JSONFIre.match(json + ",", m));

  const std::string eps = "eps: " + std::string(1000000, '9') + "." + std::string(1000000, '1');
  velora::ParameterMatch pm;
  ASSERT_TRUE(velora::epsilonRe.match(eps, pm));
  EXPECT_TRUE(pm.has_fraction);
  // The fraction includes its separator: one point and a million digits. The other parameter
  // matcher rejects the same line because its name differs.
  EXPECT_EQ(pm.fraction.size(), 1000001u);
  EXPECT_FALSE(velora::thetaRe.match(eps, pm));
}

}  // namespace
