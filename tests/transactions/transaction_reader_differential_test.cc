// The transactions reader against a plain reference of its grammar, on
// random inputs drawn from a biased alphabet: digits, blanks, carriage
// returns, line ends, other bytes, long numbers, empty lines, files with
// and without a last line end.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "errors.h"
#include "run_program.h"
#include "test_text.h"
#include "transaction_reader.h"

namespace fim {
namespace {

// What a read gives: the error message, or every transaction as its sorted
// dense ids and the value of every id.
struct Outcome {
  std::string error;
  std::vector<std::vector<uint32_t>> rows;
  std::vector<uint64_t> values;
  bool operator==(const Outcome&) const = default;
};

std::string describe(const Outcome& o) {
  if (!o.error.empty()) return o.error;
  std::string s = std::to_string(o.rows.size()) + " transactions:";
  for (const auto& row : o.rows) {
    s += " {";
    for (uint32_t id : row) {
      s += ' ';
      s += std::to_string(o.values[id]);
    }
    s += " }";
  }
  return s;
}

Outcome outcome_of(const Transactions& tr) {
  Outcome o;
  for (uint32_t t = 0; t < tr.n_transactions(); ++t) {
    o.rows.emplace_back(tr.items.begin() + tr.offsets[t], tr.items.begin() + tr.offsets[t + 1]);
    std::sort(o.rows.back().begin(), o.rows.back().end());
  }
  o.values = tr.item_values;
  if (tr.n_item_ids != o.values.size()) o.error = "n_item_ids differs from the values";
  return o;
}

Outcome parsed(const std::string& content) {
  try {
    return outcome_of(parse_transactions(content, "t.dat"));
  } catch (const FimError& e) {
    return Outcome{e.what(), {}, {}};
  }
}

// The grammar, line by line: a line is the text before a "\n", or the
// non-empty text after the last one; one '\r' at its end is a blank; items
// are digit runs between blanks; a run ends before the byte after it is
// judged. Ids count distinct values in order of first appearance.
Outcome reference(const std::string& s) {
  Outcome o;
  std::map<uint64_t, uint32_t> ids;
  auto fail = [&](size_t line, const std::string& what) {
    return Outcome{"Error: transactions file 't.dat', line " + std::to_string(line) + ": " + what, {}, {}};
  };
  for (size_t start = 0, line = 1; start < s.size(); ++line) {
    const size_t nl = std::min(s.find('\n', start), s.size());
    std::string text = s.substr(start, nl - start) + " ";
    if (text.size() >= 2 && text[text.size() - 2] == '\r') text.erase(text.size() - 2, 1);
    o.rows.emplace_back();
    for (size_t i = 0, run = 0; i < text.size(); ++i) {
      const unsigned char c = text[i];
      if (c >= '0' && c <= '9') continue;
      if (run < i) {
        uint64_t v;
        if (std::from_chars(text.data() + run, text.data() + i, v).ec != std::errc())
          return fail(line, "item value too large");
        const uint32_t id = ids.emplace(v, (uint32_t)ids.size()).first->second;
        if (id == o.values.size()) o.values.push_back(v);
        std::vector<uint32_t>& row = o.rows.back();
        if (std::find(row.begin(), row.end(), id) == row.end()) row.push_back(id);
      }
      run = i + 1;
      if (c == '\r') return fail(line, "carriage return inside a line");
      if (c == ' ' || c == '\t') continue;
      char what[32];
      snprintf(what, sizeof what, c > 0x20 && c < 0x7f ? "'%c'" : "byte 0x%02x", c);
      return fail(line, std::string("invalid character ") + what);
    }
    std::sort(o.rows.back().begin(), o.rows.back().end());
    start = nl + 1;
  }
  return o;
}

// A random transactions file: mostly well-formed lines, with now and then a
// stray byte, a '\r' out of place, a number of 19 to 21 digits (around the
// 64-bit limit) or one with many leading zeros; if `clean`, only numbers
// that fit and blanks.
std::string random_input(std::mt19937_64& rng, bool clean = false) {
  auto pick = [&](int n) { return (int)(rng() % (uint64_t)n); };
  std::string s;
  const int lines = pick(12);
  for (int l = 0; l < lines; ++l) {
    const int tokens = pick(8);
    for (int t = 0; t < tokens; ++t) {
      switch (clean ? 7 + pick(33) : pick(40)) {
        case 0: s += "18446744073709551615"; break;
        case 1: s += "18446744073709551616"; break;
        case 2: s += std::string(1 + pick(21), '9'); break;
        case 3: s += std::string(pick(30), '0') + std::to_string(pick(5)); break;
        case 4: s += '\r'; break;
        case 5: s += "x,-.#\xc3\xff\x7f"[pick(9)]; break;
        case 6: s += '\0'; break;
        // Around the bound of the reader's flat table of small values.
        case 7: s += std::to_string(pick(20) ? 2000000 + pick(3) * 5000000000ULL : 1048575 + pick(2)); break;
        case 8: case 9: case 10: s += '\t'; break;
        default: s += std::to_string(pick(12)); break;
      }
      if (pick(6)) s += std::string(1 + pick(2), ' ');
    }
    if (pick(8) == 0) s += '\r';
    if (l + 1 < lines || pick(2)) s += '\n';
  }
  return s;
}

TEST(TransactionReaderDifferential, MatchesTheReferenceOnRandomInputs) {
  std::mt19937_64 rng(20261225);
  int errors = 0;
  constexpr int kInputs = 20000;
  for (int i = 0; i < kInputs; ++i) {
    const std::string input = random_input(rng);
    const Outcome want = reference(input), got = parsed(input);
    if (!want.error.empty()) ++errors;
    ASSERT_TRUE(got == want) << "input " << i << ": " << testsupport::readable(input)
                             << "\n  reader:    " << describe(got) << "\n  reference: " << describe(want);
  }
  // Both kinds of outcome were drawn often.
  EXPECT_GT(errors, kInputs / 5);
  EXPECT_LT(errors, kInputs * 4 / 5);
}

TEST(TransactionReaderDifferential, FileReaderMatchesTheReference) {
  // Random lines joined into files of about 1.2 MiB, so that the file
  // reader's blocks end anywhere in them.
  std::mt19937_64 rng(7);
  const std::string dir = testsupport::make_temp_dir();
  for (int file = 0; file < 4; ++file) {
    std::string input;
    while (input.size() < 1200000) {
      // Well-formed lines but in the last file, which is refused somewhere.
      std::string lines = random_input(rng, file < 3);
      if (!lines.empty() && lines.back() != '\n') lines += '\n';
      input += lines;
    }
    testsupport::write_file(dir + "/t.dat", input);
    Outcome got;
    try {
      got = outcome_of(read_transactions(dir + "/t.dat"));
    } catch (const FimError& e) {
      got.error = e.what();
      const std::string path = "'" + dir + "/t.dat'";
      if (got.error.find(path) != std::string::npos) got.error.replace(got.error.find(path), path.size(), "'t.dat'");
    }
    const Outcome want = reference(input);
    EXPECT_TRUE(got == want) << "file " << file << "\n  reader:    " << describe(got).substr(0, 300)
                             << "\n  reference: " << describe(want).substr(0, 300);
  }
}


// The parallel reader against the one-thread reader: the same Transactions
// array for array (items in their order in the line, ids in order of first
// appearance), or the same message.
struct Raw {
  std::string error;
  Transactions tr;
};

template <class Read>
Raw raw_of(Read&& read) {
  Raw r;
  try {
    r.tr = read();
  } catch (const FimError& e) {
    r.error = e.what();
  }
  return r;
}

// Empty if equal, else the first difference.
std::string first_difference(const Raw& a, const Raw& b) {
  if (a.error != b.error) return "error '" + a.error + "' vs '" + b.error + "'";
  auto first = [](const auto& x, const auto& y, const char* what) -> std::string {
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i)
      if (x[i] != y[i])
        return std::string(what) + "[" + std::to_string(i) + "]: " + std::to_string(x[i]) +
               " vs " + std::to_string(y[i]);
    if (x.size() != y.size())
      return std::string(what) + " size " + std::to_string(x.size()) + " vs " +
             std::to_string(y.size());
    return "";
  };
  for (std::string d : {first(a.tr.offsets, b.tr.offsets, "offsets"),
                        first(a.tr.items, b.tr.items, "items"),
                        first(a.tr.item_values, b.tr.item_values, "item_values")})
    if (!d.empty()) return d;
  if (a.tr.n_item_ids != b.tr.n_item_ids) return "n_item_ids differs";
  return "";
}

// Files of many random lines: clean ones, long lines, runs of empty lines,
// and in some files one bad line placed anywhere (or two, the first one
// counting).
std::string random_file(std::mt19937_64& rng) {
  auto pick = [&](int n) { return (int)(rng() % (uint64_t)n); };
  const int shape = pick(4);
  const int bad_lines = shape == 0 ? 0 : shape == 1 ? 1 : pick(3);
  std::vector<std::string> parts;
  const int n = 1 + pick(60);
  for (int i = 0; i < n; ++i) {
    std::string lines;
    switch (pick(6)) {
      case 0: lines = std::string(1 + pick(5), '\n'); break;
      case 1: lines = std::string(200 + pick(2000), ' ') + "7 7\t8\r\n"; break;
      case 2:
        for (int k = pick(400); k > 0; --k) lines += std::to_string(pick(3000)) + ' ';
        lines += '\n';
        break;
      default: lines = random_input(rng, true);
    }
    if (!lines.empty() && lines.back() != '\n' && i + 1 < n) lines += '\n';
    parts.push_back(lines);
  }
  for (int b = 0; b < bad_lines; ++b)
    parts.insert(parts.begin() + pick((int)parts.size() + 1),
                 pick(2) ? std::string("1 2 x 3\n") : random_input(rng) + "\n12#\n");
  std::string s;
  for (const auto& p : parts) s += p;
  if (pick(3) == 0 && !s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

TEST(TransactionReaderParallel, MatchesTheOneThreadReaderOnRandomInputs) {
  std::mt19937_64 rng(2026);
  int errors = 0, inputs = 0;
  for (int i = 0; i < 250; ++i) {
    const std::string input = random_file(rng);
    const Raw want = raw_of([&] { return parse_transactions(input, "t.dat"); });
    if (!want.error.empty()) ++errors;
    ++inputs;
    for (int threads : {2, 3, 7, 16}) {
      // Thresholds at 0, one byte either side of the size and the size itself.
      for (uint64_t threshold : {uint64_t{0}, uint64_t{input.size()}, uint64_t{input.size() + 1},
                                 input.empty() ? uint64_t{0} : uint64_t{input.size() - 1}}) {
        const Raw got =
            raw_of([&] { return parse_transactions(input, "t.dat", threads, threshold); });
        const std::string d = first_difference(got, want);
        ASSERT_EQ(d, "") << "input " << i << " (" << input.size() << " bytes), " << threads
                         << " threads, threshold " << threshold << ": "
                         << testsupport::readable(input.substr(0, 400));
      }
    }
  }
  EXPECT_GT(errors, inputs / 5);
  EXPECT_LT(errors, inputs * 4 / 5);
}

TEST(TransactionReaderParallel, FilesGiveTheSameTransactionsAndMessagesAtAnyThreadCount) {
  // Files read whole and cut into stretches; every message equal to the
  // one-thread reader's, which names the first bad line.
  const std::string dir = testsupport::make_temp_dir();
  const std::string path = dir + "/t.dat";
  std::string clean;
  for (int t = 0; t < 3000; ++t) clean += std::to_string(t % 97) + " " + std::to_string(t % 13 + 500) + "\n";
  const size_t half = clean.size() / 2, line_start = clean.find('\n', half) + 1;
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"clean", clean},
      {"no last line end", clean + "4 5"},
      {"bad first line", "1 a\n" + clean},
      {"bad last line without line end", clean + "1 2\r3"},
      {"bad line at a stretch start", clean.substr(0, line_start) + "9x\n" + clean.substr(line_start)},
      {"two bad lines, the first counts",
       clean.substr(0, 100) + "\n1 -\n" + clean.substr(100, line_start) + "99999999999999999999\n"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    testsupport::write_file(path, c.content);
    const Raw want = raw_of([&] { return read_transactions(path); });
    for (int threads : {1, 2, 7}) {
      const Raw got = raw_of([&] { return read_transactions(path, threads, 1); });
      EXPECT_EQ(first_difference(got, want), "") << c.name << ", " << threads << " threads";
    }
  }
  // A message with a line number names the line in the whole file.
  testsupport::write_file(path, clean + "1 a\n");
  EXPECT_EQ(raw_of([&] { return read_transactions(path, 7, 1); }).error,
            "Error: transactions file '" + path + "', line 3001: invalid character 'a'");
}

}  // namespace
}  // namespace fim
