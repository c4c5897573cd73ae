// setrank against a plain model of the normal form on random collections:
// keys rewritten by sorting their item values, the block put in order by
// std::stable_sort (decreasing support, then shorter key text), preamble and
// tail copied. The collections have many ties of support, keys of every
// length (the empty itemset among them), items out of order, repeated, with
// leading zeros or beyond 32 bits, in both forms. Outputs must be equal byte
// for byte; a failure names the seed and the first differing line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"

namespace {

struct Collection {
  std::string input;
  std::string expected;  // the normal form, by the model
};

// An item as written in the input, and the 32-bit item it stands for.
std::pair<std::string, std::uint32_t> draw_item(std::mt19937_64& rng) {
  switch (rng() % 16) {
    case 0: {  // beyond 64 bits: saturates, then 4294967295
      std::string s = "1";
      for (int i = 0; i < 20; ++i) s += static_cast<char>('0' + rng() % 10);
      return {s, 4294967295u};
    }
    case 1: {  // beyond 32 bits: reduced modulo 2^32
      const std::uint64_t v = (std::uint64_t{1} << 32) + rng() % (std::uint64_t{1} << 40);
      return {std::to_string(v), static_cast<std::uint32_t>(v)};
    }
    case 2: {  // leading zeros
      const std::uint32_t v = static_cast<std::uint32_t>(rng() % 100);
      return {std::string(1 + rng() % 3, '0') + std::to_string(v), v};
    }
    case 3: case 4: case 5: {
      const std::uint32_t v = static_cast<std::uint32_t>(rng() % 100000);
      return {std::to_string(v), v};
    }
    default: {  // mostly small items, so that keys repeat items and tie in length
      const std::uint32_t v = static_cast<std::uint32_t>(rng() % 30);
      return {std::to_string(v), v};
    }
  }
}

// A support as written in the input, and its value.
std::pair<std::string, std::uint64_t> draw_support(std::mt19937_64& rng, std::uint64_t range) {
  if (rng() % 50 == 0) return {"99999999999999999999", UINT64_MAX};  // saturates
  const std::uint64_t v = rng() % range;
  std::string s = std::to_string(v);
  if (rng() % 10 == 0) s = "0" + s;
  return {s, v};
}

std::string joined(std::vector<std::uint32_t> items, const std::string& sep, bool trailing) {
  std::sort(items.begin(), items.end());
  std::string s;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) s += sep;
    s += std::to_string(items[i]);
  }
  if (trailing && !items.empty()) s += sep;
  return s;
}

Collection make_collection(std::mt19937_64& rng, bool json) {
  Collection c;
  std::string tail;
  // Lines that match neither grammar, before and after the block.
  const char* const others[] = {"# size: 12", "", "{", "  x", "1 (2) ", "\"1\": 2 ,", "(1)\r"};
  for (int i = static_cast<int>(rng() % 3); i > 0; --i) c.input += others[rng() % 7] + std::string("\n");
  c.expected = c.input;

  // The block: ties of support are the rule (few distinct supports), or
  // supports spread over a wide range.
  const size_t n = rng() % 3 == 0 ? rng() % 5 : 1 + rng() % 3000;
  const std::uint64_t range = rng() % 2 == 0 ? 1 + rng() % 6 : 1000000;
  std::vector<std::pair<std::string, std::uint64_t>> block;  // key as written out, support
  for (size_t i = 0; i < n; ++i) {
    const size_t len = rng() % 6 == 0 ? 0 : 1 + rng() % (rng() % 8 == 0 ? 40 : 5);
    std::vector<std::uint32_t> items;
    std::string key;
    for (size_t k = 0; k < len; ++k) {
      const auto [text, item] = draw_item(rng);
      items.push_back(item);
      if (json && k) key += '_';
      key += text;
      if (!json) key += ' ';
    }
    const auto [supp_text, supp] = draw_support(rng, range);
    if (json) {
      const char* const indent[] = {"", "  ", "\t", " \t "};
      c.input.append(indent[rng() % 4]).append("\"").append(len ? key : "*");
      c.input.append("\": ").append(supp_text).append(rng() % 3 ? ",\n" : "\n");
      block.emplace_back(joined(items, "_", false), supp);
    } else {
      c.input += key + "(" + supp_text + ")\n";
      block.emplace_back(joined(items, " ", true), supp);
    }
  }
  // The model of the order: the empty key counts as length 0 in both forms.
  std::stable_sort(block.begin(), block.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first.size() < b.first.size();
  });
  for (size_t i = 0; i < block.size(); ++i) {
    const auto& [key, supp] = block[i];
    if (json) {
      c.expected.append("\"").append(key.empty() ? "*" : key).append("\": ");
      c.expected.append(std::to_string(supp)).append(i + 1 < block.size() ? ",\n" : "\n");
    } else {
      c.expected += key + "(" + std::to_string(supp) + ")\n";
    }
  }

  // The tail begins with a line that is no itemset line; after it, itemset
  // lines are copied as they are. The last line may lack its line feed.
  if (!block.empty() && rng() % 2) {
    tail = others[rng() % 7] + std::string("\n") + (json ? "  \"3_1\": 4,\n" : "3 1 (4)\n") + "}";
    c.input += tail;
    c.expected += tail + "\n";
  }
  return c;
}

// The first line where setrank's output and the model's differ.
std::string first_difference(const std::string& got, const std::string& want) {
  std::istringstream g(got), w(want);
  std::string a, b;
  for (int line = 1;; ++line) {
    const bool has_a = static_cast<bool>(std::getline(g, a));
    const bool has_b = static_cast<bool>(std::getline(w, b));
    if (!has_a && !has_b) return "no line differs";
    if (has_a != has_b || a != b)
      return "line " + std::to_string(line) + ": setrank \"" + (has_a ? a : "(none)") +
             "\", model \"" + (has_b ? b : "(none)") + "\"";
  }
}

TEST(SetrankNormalForm, MatchesStableSortModelOnRandomCollections) {
  const std::string dir = testsupport::make_temp_dir();
  for (const bool json : {false, true}) {
    for (unsigned seed = 0; seed < 60; ++seed) {
      std::mt19937_64 rng(seed * 2 + json);
      const Collection c = make_collection(rng, json);
      testsupport::write_file(dir + "/fis", c.input);
      std::vector<std::string> args;
      if (json) args.push_back("-j");
      args.push_back(dir + "/fis");
      const auto r = testsupport::run_program(SETRANK_PATH, args);
      ASSERT_EQ(r.status, 0) << "seed " << seed << (json ? " json" : " plain");
      ASSERT_TRUE(r.out == c.expected) << "seed " << seed << (json ? " json, " : " plain, ")
                                       << first_difference(r.out, c.expected);
    }
  }
}

}  // namespace
