// Random transaction sets for the setmine tests and an independent
// reference: the frequent itemsets found by enumerating every subset of the
// items (small inputs only, at most 16 distinct items), and what the lines
// of a collection in normal form must satisfy.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace setmine_test {

using Rows = std::vector<std::vector<uint64_t>>;  // raw item values

// Item values: short and long texts, so that key lengths and value order
// differ (9 sorts before 10, and "1000" is longer than "1 2 ").
constexpr uint64_t kValues[] = {1, 2,   3,    9,  10,      12,   100, 1000,
                                7, 555, 4096, 11, 99999999, 0,   42, 5000000000};

struct Profile {
  const char* name;
  int max_transactions;
  int n_items;
  double density;  // chance that a row holds an item
  int n_bases;     // > 0: rows are copies of this many base rows (dense data)
  bool common;     // the first item is in every row
};

inline const Profile kProfiles[] = {
    {"sparse", 40, 16, 0.15, 0, false},
    {"medium", 30, 12, 0.4, 0, false},
    {"dense", 25, 10, 0.8, 0, true},
    {"copies", 30, 12, 0.5, 3, false},
    {"tiny", 4, 5, 0.5, 0, false},
    // Several 64-bit words of transactions: the bitmap core's early exits.
    {"many rows", 300, 10, 0.5, 0, false},
    {"many dense rows", 250, 9, 0.85, 0, true},
};

inline Rows random_rows(const Profile& p, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  const int n = 1 + static_cast<int>(rng() % p.max_transactions);
  auto fresh_row = [&] {
    std::vector<uint64_t> row;
    for (int i = 0; i < p.n_items; ++i)
      if ((p.common && i == 0) || u(rng) < p.density) row.push_back(kValues[i]);
    std::shuffle(row.begin(), row.end(), rng);
    return row;
  };
  std::vector<std::vector<uint64_t>> bases;
  for (int b = 0; b < p.n_bases; ++b) bases.push_back(fresh_row());
  Rows rows;
  for (int t = 0; t < n; ++t)
    rows.push_back(p.n_bases ? bases[rng() % bases.size()] : fresh_row());
  return rows;
}

// The rows in the transactions format, an item repeated now and then.
inline std::string to_text(const Rows& rows, std::mt19937& rng) {
  std::string s;
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) s += ' ';
      s += std::to_string(row[i]);
    }
    if (!row.empty() && rng() % 7 == 0) {
      s += ' ';
      s += std::to_string(row[0]);
    }
    s += '\n';
  }
  return s;
}

// Every itemset with support >= min_support (at least 1), keyed by its
// items ascending, the empty itemset included.
inline std::map<std::vector<uint64_t>, uint32_t> brute_force(const Rows& rows,
                                                             uint32_t min_support) {
  std::vector<uint64_t> values;
  for (const auto& row : rows) values.insert(values.end(), row.begin(), row.end());
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  if (values.size() > 16) throw std::logic_error("too many items");
  std::vector<uint32_t> masks;
  for (const auto& row : rows) {
    uint32_t m = 0;
    for (uint64_t v : row)
      m |= uint32_t{1} << (std::lower_bound(values.begin(), values.end(), v) - values.begin());
    masks.push_back(m);
  }
  std::map<std::vector<uint64_t>, uint32_t> result;
  for (uint32_t x = 0; x < (uint32_t{1} << values.size()); ++x) {
    uint32_t support = 0;
    for (uint32_t m : masks) support += (m & x) == x;
    if (support < std::max<uint32_t>(min_support, 1)) continue;
    std::vector<uint64_t> items;
    for (size_t b = 0; b < values.size(); ++b)
      if (x >> b & 1) items.push_back(values[b]);
    result[items] = support;
  }
  return result;
}

// The itemset line of the collection formats: plain "1 3 (5)", JSON
// "\"1_3\": 5" (without the comma).
inline std::string itemset_line(const std::vector<uint64_t>& items, uint32_t support,
                                bool json) {
  std::string key;
  for (size_t i = 0; i < items.size(); ++i) {
    if (json && i) key += '_';
    key += std::to_string(items[i]);
    if (!json) key += ' ';
  }
  std::string line;
  if (json) {
    line += '"';
    line += items.empty() ? std::string("*") : key;
    line += "\": ";
    line += std::to_string(support);
  } else {
    line = key;
    line += '(';
    line += std::to_string(support);
    line += ')';
  }
  return line;
}

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Block {
  std::vector<std::string> preamble, lines, tail;  // lines: JSON commas removed
};

// Splits a collection written by setmine into the lines before the itemset
// block, the block and the lines after it.
inline Block split_collection(const std::string& text, bool json) {
  Block b;
  int part = 0;
  for (std::string line : split_lines(text)) {
    const bool itemset = json ? line.size() > 1 && line[0] == '"'
                              : !line.empty() && line.back() == ')' && line[0] != '#';
    if (part == 0 && itemset) part = 1;
    if (part == 1 && !itemset) part = 2;
    if (part == 1) {
      if (json && line.back() == ',') line.pop_back();
      b.lines.push_back(line);
    } else {
      (part == 0 ? b.preamble : b.tail).push_back(line);
    }
  }
  return b;
}

// Support and key length (plain: with the space after every item; the
// empty key counts 0) of a block line.
inline std::pair<uint64_t, size_t> support_and_key_length(const std::string& line,
                                                          bool json) {
  if (json) {
    const size_t close = line.find('"', 1);
    const std::string key = line.substr(1, close - 1);
    const uint64_t s = std::stoull(line.substr(close + 3));
    return {s, key == "*" ? 0 : key.size() + 1};
  }
  const size_t open = line.rfind('(');
  return {std::stoull(line.substr(open + 1)), open};
}

// Whether the block lines are in normal form: supports decreasing, equal
// supports by increasing key length.
inline bool in_normal_form(const std::vector<std::string>& lines, bool json) {
  for (size_t i = 1; i < lines.size(); ++i) {
    const auto a = support_and_key_length(lines[i - 1], json);
    const auto b = support_and_key_length(lines[i], json);
    if (a.first < b.first || (a.first == b.first && a.second > b.second)) return false;
  }
  return true;
}

// The collection with the lines of every run of equal support and key
// length sorted (their order is free) and the JSON commas dropped.
inline std::string canonical(const std::string& text, bool json) {
  Block b = split_collection(text, json);
  for (size_t i = 0; i < b.lines.size();) {
    size_t j = i + 1;
    while (j < b.lines.size() && support_and_key_length(b.lines[j], json) ==
                                     support_and_key_length(b.lines[i], json))
      ++j;
    std::sort(b.lines.begin() + static_cast<std::ptrdiff_t>(i),
              b.lines.begin() + static_cast<std::ptrdiff_t>(j));
    i = j;
  }
  std::string s;
  for (const auto* part : {&b.preamble, &b.lines, &b.tail})
    for (const auto& line : *part) s += line + "\n";
  return s;
}

// The first difference of two texts, with the line it is in.
inline std::string first_difference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const size_t from = a.rfind('\n', i == 0 ? 0 : i - 1);
  const size_t start = from == std::string::npos ? 0 : from + 1;
  return "at byte " + std::to_string(i) + ":\n  want: " + a.substr(start, i - start + 40) +
         "\n  got:  " + b.substr(start, i - start + 40);
}

}  // namespace setmine_test
