// Differential test of the mining cores: on many random data sets, sparse
// and dense, with identical, empty and single transactions and repeated
// items, every core must write exactly the transaction sets that the brute
// force enumeration finds, each once, for every kind of support range, and
// in the items forms the items that those transactions share.
#include "cli.h"
#include "closed_miner.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <string>

#include "brute_force.h"
#include "command_line.h"
#include "run_program.h"
#include "transaction_reader.h"

namespace fim {
namespace {

using fim_test::Rows;
using fim_test::TidList;

// Raw item values: small, large and beyond 32 bits, so that the reader's
// mapping of values to ids takes part.
constexpr uint64_t kValues[] = {0,    1,       2,       3,          7,
                                10,   42,      99,      100,        255,
                                1000, 65536,   1048576, 5000000000, 12,
                                13,   9999999, 31,      18446744073709551615ull,
                                4};

constexpr size_t kSmallestCapacity =
    (OutputWriter::kMaxBatch + 1) * TidText::kSlot;

// Writes rows in the file format, choosing blanks, carriage returns and the
// presence of the final line end at random.
std::string to_text(const Rows& rows, std::mt19937& rng) {
  std::string s;
  const bool crlf = rng() % 4 == 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t i = 0; i < rows[r].size(); ++i) {
      if (i) s += rng() % 5 == 0 ? "\t " : " ";
      s += std::to_string(rows[r][i]);
    }
    const bool last = r + 1 == rows.size();
    if (last && !rows[r].empty() && rng() % 2 == 0) break;
    s += crlf ? "\r\n" : "\n";
  }
  return s;
}

struct Profile {
  const char* name;
  int max_transactions;
  int n_items;
  double density;      // chance that a row holds an item
  int n_bases;         // > 0: rows are copies of this many base rows
  double empty_share;  // chance that a row is empty
  bool repeats;        // repeat items inside rows
};

Rows random_rows(const Profile& p, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  const int n = 1 + static_cast<int>(rng() % p.max_transactions);
  auto fresh_row = [&] {
    std::vector<uint64_t> row;
    for (int i = 0; i < p.n_items; ++i)
      if (u(rng) < p.density) row.push_back(kValues[i]);
    std::shuffle(row.begin(), row.end(), rng);
    return row;
  };
  std::vector<std::vector<uint64_t>> bases;
  for (int b = 0; b < p.n_bases; ++b) bases.push_back(fresh_row());
  Rows rows;
  for (int t = 0; t < n; ++t) {
    std::vector<uint64_t> row;
    if (u(rng) < p.empty_share) {
      // stays empty
    } else if (!bases.empty()) {
      row = bases[rng() % bases.size()];
      if (u(rng) < 0.3) row.push_back(kValues[rng() % p.n_items]);
    } else {
      row = fresh_row();
    }
    if (p.repeats && !row.empty() && u(rng) < 0.5)
      row.push_back(row[rng() % row.size()]);
    rows.push_back(row);
  }
  return rows;
}

// Mines `text` with one core in `format` and returns the output.
std::string mine_to_text(const std::string& text, int64_t min_support,
                         int64_t max_support, Core core, size_t capacity,
                         Format format, const Parallel& par = {}) {
  Transactions tr = parse_transactions(text, "t.dat");
  const uint32_t n = tr.n_transactions();
  const std::string path = testsupport::make_temp_dir() + "/out.txt";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  if (const auto range = support_range(min_support, max_support, n)) {
    Database db = prepare_database(std::move(tr), range->min_support);
    const TidText tids(n, format == Format::kPacked);
    const ItemText items(db, ' ');
    OutputWriter out(fd, path, format, &tids, &items, capacity);
    mine_closed(std::move(db), *range, out, core, par);
    out.finish();
  }
  close(fd);
  return testsupport::read_file(path);
}

// Parses one line of indices, checking its format; sorted.
TidList parse_tids(const std::string& line, uint32_t n) {
  TidList tids;
  std::istringstream fields(line);
  std::string field;
  while (std::getline(fields, field, ',')) {
    EXPECT_FALSE(field.empty()) << "line: " << line;
    EXPECT_EQ(field.find_first_not_of("0123456789"), std::string::npos)
        << "line: " << line;
    tids.push_back(static_cast<uint32_t>(std::stoul(field)));
    EXPECT_LT(tids.back(), n);
  }
  EXPECT_FALSE(line.empty() || line.back() == ',') << "line: " << line;
  std::sort(tids.begin(), tids.end());
  EXPECT_EQ(std::adjacent_find(tids.begin(), tids.end()), tids.end())
      << "index twice in line: " << line;
  return tids;
}

// The items line that a closed set with these transactions must have:
// the values held by all of them, ascending, each followed by a space,
// then the support.
std::string items_line(const Rows& rows, const TidList& tids) {
  std::set<uint64_t> common(rows[tids[0]].begin(), rows[tids[0]].end());
  for (uint32_t t : tids) {
    const std::set<uint64_t> row(rows[t].begin(), rows[t].end());
    std::set<uint64_t> kept;
    for (uint64_t v : common)
      if (row.count(v)) kept.insert(v);
    common = kept;
  }
  std::string s;
  for (uint64_t v : common) s += std::to_string(v) + " ";
  return s + "(" + std::to_string(tids.size()) + ")";
}

// Mines `text` with one core and returns the written lines as sorted index
// lists, checking the line format on the way. With `rows`, it also mines
// in the both and items forms and checks that every line's items are those
// its transactions share and that the items form has the same lines.
std::vector<TidList> mine_text(const std::string& text, int64_t min_support,
                               int64_t max_support, Core core,
                               size_t capacity, const Rows* rows = nullptr) {
  const uint32_t n = parse_transactions(text, "t.dat").n_transactions();
  const std::string content =
      mine_to_text(text, min_support, max_support, core, capacity, Format::kTids);
  std::vector<TidList> lines;
  EXPECT_TRUE(content.empty() || content.back() == '\n');
  std::istringstream in(content);
  std::string line;
  while (std::getline(in, line)) lines.push_back(parse_tids(line, n));
  if (rows == nullptr) return lines;

  std::vector<TidList> both_tids;
  std::vector<std::string> item_lines;
  std::istringstream both(
      mine_to_text(text, min_support, max_support, core, capacity, Format::kBoth));
  while (std::getline(both, line)) {
    const size_t tab = line.find('\t');
    EXPECT_NE(tab, std::string::npos) << "line: " << line;
    if (tab == std::string::npos) continue;
    both_tids.push_back(parse_tids(line.substr(tab + 1), n));
    item_lines.push_back(line.substr(0, tab));
    EXPECT_EQ(item_lines.back(), items_line(*rows, both_tids.back()));
  }
  EXPECT_EQ(both_tids, lines) << "the both form lists other sets";
  std::vector<std::string> items_only;
  std::istringstream items(
      mine_to_text(text, min_support, max_support, core, capacity, Format::kItems));
  while (std::getline(items, line)) items_only.push_back(line);
  EXPECT_EQ(items_only, item_lines) << "the items form differs from the both form";
  return lines;
}

std::string describe(const Rows& rows) {
  std::string s;
  for (const auto& row : rows) {
    for (uint64_t v : row) s += std::to_string(v) + " ";
    s += "\n";
  }
  return s;
}

void check_all_cores(const Rows& rows, const std::set<TidList>& all_sets,
                     const std::string& text, int64_t min_support,
                     int64_t max_support, std::mt19937& rng) {
  const auto expected = fim_test::in_range(all_sets, min_support, max_support);
  for (Core core : {Core::kBitmap, Core::kLists, Core::kAuto}) {
    const size_t capacity = rng() % 2 ? kSmallestCapacity : OutputWriter::kDefaultCapacity;
    std::vector<TidList> got =
        mine_text(text, min_support, max_support, core, capacity, &rows);
    const std::set<TidList> got_set(got.begin(), got.end());
    EXPECT_EQ(got_set.size(), got.size()) << "a transaction set written twice";
    if (got_set != expected) {
      ADD_FAILURE() << "core " << static_cast<int>(core) << ", range "
                    << min_support << ".." << max_support << ", "
                    << got_set.size() << " sets written, " << expected.size()
                    << " expected, data:\n"
                    << describe(rows);
      return;
    }
  }
}

TEST(ClosedMiner, MatchesBruteForceOnRandomData) {
  const Profile profiles[] = {
      {"sparse", 40, 12, 0.15, 0, 0.0, false},
      {"dense", 40, 12, 0.75, 0, 0.0, false},
      {"medium with empty rows", 30, 10, 0.4, 0, 0.3, false},
      {"identical rows", 40, 12, 0.5, 3, 0.1, false},
      {"repeated items", 25, 8, 0.5, 0, 0.0, true},
      {"single transaction", 1, 10, 0.5, 0, 0.2, true},
      {"many rows few items", 300, 8, 0.5, 0, 0.05, false},
      {"many rows, near copies", 300, 14, 0.6, 6, 0.05, false},
      {"wide and sparse", 60, 16, 0.1, 0, 0.1, false},
  };
  for (const auto& p : profiles) {
    SCOPED_TRACE(p.name);
    for (unsigned seed = 0; seed < 40; ++seed) {
      SCOPED_TRACE(seed);
      std::mt19937 rng(seed * 7919 + 17);
      const Rows rows = random_rows(p, rng);
      const std::string text = to_text(rows, rng);
      const auto all_sets = fim_test::all_transaction_sets(rows);
      const int64_t n = static_cast<int64_t>(rows.size());
      const int64_t a = rng() % (n + 2), b = rng() % (n + 2);
      const std::pair<int64_t, int64_t> ranges[] = {
          {0, n},                            // everything
          {std::min(a, b), std::max(a, b)},  // random
          {1, 1},
          {2, 2},
          {n, n},                            // only the full set
          {n - 1, INT64_MAX},
          {-5, n / 2},
          {b + 1, b},                        // empty range
      };
      for (const auto& [lo, hi] : ranges) {
        SCOPED_TRACE(std::to_string(lo) + ".." + std::to_string(hi));
        check_all_cores(rows, all_sets, text, lo, hi, rng);
        if (HasFailure()) return;
      }
    }
  }
}

// `count` copies of `line`.
std::string repeated(const std::string& line, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += line;
  return s;
}

TidList range_list(uint32_t first, uint32_t last) {
  TidList v;
  for (uint32_t t = first; t < last; ++t) v.push_back(t);
  return v;
}

TEST(ClosedMiner, SmallFixtures) {
  // Identical transactions collapse into one set; an empty transaction
  // shows only in the closure of the empty itemset.
  const struct {
    const char* name;
    std::string text;
    int64_t min_support, max_support;
    std::set<TidList> expected;
  } cases[] = {
      {"identical transactions", "1 2\n1 2\n1 2\n", 0, 10, {{0, 1, 2}}},
      {"empty transaction", "1\n\n1 2\n", 1, 3, {{0, 1, 2}, {0, 2}, {2}}},
      {"all empty", "\n\n", 0, 5, {{0, 1}}},
      {"full set above the range", "1\n\n1 2\n", 1, 2, {{0, 2}, {2}}},
      {"minimum 0 behaves like 1", "5\n6\n", 0, 2, {{0, 1}, {0}, {1}}},
      {"no transactions", "", 0, 5, {}},
      {"minimum above the maximum", "1\n1\n", 2, 1, {}},
      {"one group of many identical transactions",
       repeated("1 2\n", 600) + "1\n", 1, 1000,
       {range_list(0, 601), range_list(0, 600)}},
  };
  std::mt19937 rng(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (Core core : {Core::kBitmap, Core::kLists}) {
      const auto got = mine_text(c.text, c.min_support, c.max_support, core,
                                 kSmallestCapacity);
      EXPECT_EQ(std::set<TidList>(got.begin(), got.end()), c.expected);
      EXPECT_EQ(got.size(), c.expected.size());
    }
  }
}

// Where two outputs first differ: the line number and both lines.
std::string first_difference(const std::string& want, const std::string& got) {
  const size_t i = static_cast<size_t>(
      std::mismatch(want.begin(), want.begin() + std::min(want.size(), got.size()), got.begin())
          .first - want.begin());
  const size_t start = want.rfind('\n', i == 0 ? 0 : i - 1);
  const size_t from = start == std::string::npos || i == 0 ? 0 : start + 1;
  auto line_at = [&](const std::string& s) {
    return from >= s.size() ? std::string("(end of output)")
                            : s.substr(from, s.find('\n', from) - from);
  };
  return "sizes " + std::to_string(want.size()) + " and " + std::to_string(got.size()) +
         ", first difference in line " +
         std::to_string(1 + std::count(want.begin(), want.begin() + from, '\n')) +
         ":\n  one thread: " + line_at(want) + "\n  threads:    " + line_at(got);
}

// The search split across threads writes the bytes of the one-thread
// search, whatever the thread count, core, format and range, also with
// the smallest buffers (chunks end at every few lines, segments ahead of
// the written one wait at once).
TEST(ClosedMiner, EveryThreadCountWritesTheSameBytes) {
  const Profile profiles[] = {
      {"dense", 300, 16, 0.6, 0, 0.02, false},
      {"sparse", 400, 20, 0.15, 0, 0.05, true},
      {"copies of base rows", 300, 18, 0.5, 12, 0.05, false},
  };
  const int all_cores = cli::thread_count(0);
  std::mt19937 rng(22);
  for (const Profile& p : profiles) {
    for (int round = 0; round < 4; ++round) {
      const Rows rows = random_rows(p, rng);
      const std::string text = to_text(rows, rng);
      const int64_t n = static_cast<int64_t>(rows.size());
      const std::pair<int64_t, int64_t> ranges[] = {
          {1, n}, {2, n - 1}, {1 + n / 10, n / 2}};
      for (const auto& [lo, hi] : ranges) {
        for (Core core : {Core::kBitmap, Core::kLists}) {
          for (Format format : {Format::kTids, Format::kItems, Format::kBoth, Format::kPacked}) {
            const std::string want = mine_to_text(text, lo, hi, core,
                                                  OutputWriter::kDefaultCapacity, format);
            for (int threads : {2, 7, all_cores}) {
              const bool small = rng() % 2 == 0;
              Parallel par;
              par.threads = threads;
              if (small) {
                par.chunk_bytes = kSmallestCapacity;
                par.buffered_per_thread = 1;
              }
              const std::string got = mine_to_text(
                  text, lo, hi, core,
                  small ? kSmallestCapacity : OutputWriter::kDefaultCapacity, format, par);
              if (got != want) {
                ADD_FAILURE() << p.name << ", core " << static_cast<int>(core) << ", format "
                              << static_cast<int>(format) << ", range " << lo << ".." << hi
                              << ", " << threads << " threads"
                              << (small ? ", smallest buffers" : "") << ": "
                              << first_difference(want, got) << "\ndata:\n"
                              << describe(rows);
                return;
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace fim
