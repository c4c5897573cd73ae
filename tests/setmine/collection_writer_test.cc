// The collection: on random data sets, both forms, the itemset lines must
// be exactly the brute-force frequent itemsets, in normal form, after the
// lines that describe the run; and the text must not depend on how much
// memory the writer has: records that do not fit (one search per range of
// supports, or per window of a support),
// windows smaller than a support, a bucket or a line (down to one byte),
// the JSON comma that the last line drops falling on a window boundary;
// nor on the number of threads, with chunks of records down to one each.
#include "collection_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "database.h"
#include "errors.h"
#include "run_program.h"
#include "test_data.h"
#include "transaction_reader.h"

namespace setmine {
namespace {

using fim::Core;
using setmine_test::kProfiles;
using setmine_test::Rows;

struct Written {
  std::string text;
  WriterStats stats;
};

// The collection of `transactions` from min_support up, as written.
Written write(const std::string& transactions, uint32_t min_support, Form form,
              const WriterMemory& memory, Core core = Core::kAuto,
              const std::string& epsilon = "", unsigned threads = 1) {
  fim::Transactions tr = fim::parse_transactions(transactions, "t.dat");
  const uint32_t n = tr.n_transactions();
  fim::Database db = fim::prepare_database(std::move(tr), min_support);
  const fim::ItemText texts(db, key_separator(form));
  auto miner = make_miner(std::move(db), core);
  CollectionParams params;
  params.form = form;
  params.theta = "0.5";
  params.epsilon = epsilon;
  params.n_transactions = n;
  params.min_support = min_support;
  const std::string path = testsupport::make_temp_dir() + "/out";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  EXPECT_GE(fd, 0);
  fim::CheckedOutput out(fd, "the test file");
  Written w;
  w.stats = write_collection(*miner, texts, params, out, memory, threads);
  close(fd);
  w.text = testsupport::read_file(path);
  return w;
}

std::string json_block(const std::vector<std::string>& lines) {
  std::string s;
  for (size_t i = 0; i < lines.size(); ++i) s += lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
  return s;
}

TEST(CollectionWriter, MatchesBruteForceInNormalForm) {
  std::mt19937 rng(4242);
  for (const auto& profile : kProfiles) {
    for (int round = 0; round < 30; ++round) {
      const Rows rows = setmine_test::random_rows(profile, rng);
      const std::string text = setmine_test::to_text(rows, rng);
      const uint32_t n = static_cast<uint32_t>(rows.size());
      const uint32_t min_support = 1 + static_cast<uint32_t>(rng() % n);
      const auto want = setmine_test::brute_force(rows, min_support);
      for (bool json : {false, true}) {
        SCOPED_TRACE(std::string(profile.name) + " round " + std::to_string(round) +
                     (json ? " json" : " plain") + " min " + std::to_string(min_support) +
                     "\n" + text);
        const Written w = write(text, min_support, json ? Form::kJson : Form::kPlain, {});
        const auto block = setmine_test::split_collection(w.text, json);
        std::vector<std::string> want_lines, got_lines = block.lines;
        for (const auto& [items, support] : want)
          want_lines.push_back(setmine_test::itemset_line(items, support, json));
        ASSERT_FALSE(got_lines.empty());
        // The size line first, then the block in normal form.
        EXPECT_EQ(got_lines[0], setmine_test::itemset_line({}, n, json));
        EXPECT_TRUE(setmine_test::in_normal_form(got_lines, json));
        std::sort(want_lines.begin(), want_lines.end());
        std::sort(got_lines.begin(), got_lines.end());
        ASSERT_EQ(got_lines, want_lines);
        EXPECT_EQ(w.stats.lines, want.size());
        const std::string size = "# size: " + std::to_string(want.size());
        if (json) {
          EXPECT_EQ(block.preamble,
                    (std::vector<std::string>{size, "{", "\t\"params\": {",
                                              "\t\tminimum_frequency: 0.5", "\t},",
                                              "\t\"itemsets\": {"}));
          EXPECT_EQ(block.tail, (std::vector<std::string>{"\t}", "}"}));
          // A comma after every itemset line but the last.
          const size_t start = w.text.find("\n\"") + 1;
          EXPECT_EQ(w.text.substr(start, w.text.size() - start - 5), json_block(block.lines));
        } else {
          EXPECT_EQ(block.preamble, (std::vector<std::string>{size, "minimum_frequency: 0.5"}));
          EXPECT_TRUE(block.tail.empty());
        }
      }
    }
  }
}

// Calls f(what, text, min_support, form, core) for `rounds` random data
// sets of every profile (minimum supports up to half the rows), in both
// forms, on both cores; `what` names the case.
template <class F>
void for_each_random_case(std::mt19937& rng, int rounds, F f) {
  for (const auto& profile : kProfiles) {
    for (int round = 0; round < rounds; ++round) {
      const Rows rows = setmine_test::random_rows(profile, rng);
      const std::string text = setmine_test::to_text(rows, rng);
      const uint32_t n = static_cast<uint32_t>(rows.size());
      const uint32_t min_support = 1 + static_cast<uint32_t>(rng() % std::max<uint32_t>(1, n / 2));
      for (Form form : {Form::kPlain, Form::kJson})
        for (Core core : {Core::kBitmap, Core::kLists})
          f(std::string(profile.name) + " round " + std::to_string(round) +
                (form == Form::kJson ? " json" : "") +
                (core == Core::kBitmap ? " bitmap" : " lists"),
            text, min_support, form, core);
    }
  }
}

TEST(CollectionWriter, TheTextDoesNotDependOnTheMemory) {
  // Dense rows with many perfect extensions give supports and buckets of
  // many lines; sparse ones, many supports of few.
  std::mt19937 rng(99);
  const WriterMemory memories[] = {
      {size_t{1} << 20, 13},       // windows smaller than most lines
      {size_t{1} << 20, 100},      // parts of buckets
      {size_t{1} << 20, 1000},     // slabs of whole buckets
      {0, 211},                    // no records: searches per window of a support
      {64, 50},                    // ranges of few supports, some by windows
      {0, 2000},
      {512, 300},                  // ranges of supports, one search each
      {4096, 64},
  };
  int fallback = 0, slabs = 0, ranges = 0, windows = 0;
  for_each_random_case(rng, 12, [&](const std::string& what, const std::string& text,
                                    uint32_t min_support, Form form, Core core) {
    const Written base = write(text, min_support, form, {}, core, "0.1");
    ASSERT_TRUE(base.stats.records_fit);
    for (const auto& m : memories) {
      SCOPED_TRACE(what + " records " + std::to_string(m.records) + " window " +
                   std::to_string(m.window));
      const Written w = write(text, min_support, form, m, core, "0.1");
      ASSERT_EQ(w.text, base.text);
      ASSERT_EQ(w.stats.lines, base.stats.lines);
      fallback += !w.stats.records_fit;
      slabs += w.stats.records_fit && w.stats.block_bytes > m.window;
      EXPECT_EQ(w.stats.searches > 1, !w.stats.records_fit);
      EXPECT_EQ(w.stats.searches, 1 + w.stats.range_searches + w.stats.window_searches);
      ranges += w.stats.range_searches > 0;
      windows += w.stats.window_searches > 0;
    }
  });
  EXPECT_GT(fallback, 100);
  EXPECT_GT(slabs, 100);
  EXPECT_GT(ranges, 100);
  EXPECT_GT(windows, 100);
}

TEST(CollectionWriter, TheTextDoesNotDependOnTheThreads) {
  // Every writer memory setting on 2 and 7 threads against one thread with
  // the default memory: the first search's tasks in blocks of the arena
  // (16 KB: several blocks per thread), the searches per range and per
  // window, slabs, and supports cut into chunks (of one byte of text: as
  // many as the records allow).
  std::mt19937 rng(2027);
  const WriterMemory memories[] = {
      {},
      {size_t{16} << 10, size_t{8} << 20, 1},
      {size_t{1} << 20, 13, 1},
      {size_t{1} << 20, 1000, 1},
      {size_t{16} << 10, 300, 200},
      {0, 211, 1},
      {512, 300, 1},
      {64, 50, 1},
  };
  int chunked = 0, blocks = 0, fallback = 0;
  for_each_random_case(rng, 6, [&](const std::string& what, const std::string& text,
                                   uint32_t min_support, Form form, Core core) {
    const Written base = write(text, min_support, form, {}, core, "0.1");
    for (unsigned threads : {2u, 7u}) {
      for (const auto& m : memories) {
        SCOPED_TRACE(what + " threads " + std::to_string(threads) + " records " +
                     std::to_string(m.records) + " window " + std::to_string(m.window) +
                     " chunk " + std::to_string(m.chunk) + "\n" + text);
        const Written w = write(text, min_support, form, m, core, "0.1", threads);
        ASSERT_TRUE(w.text == base.text) << setmine_test::first_difference(base.text, w.text);
        EXPECT_EQ(w.stats.lines, base.stats.lines);
        EXPECT_EQ(w.stats.nodes, base.stats.nodes);
        chunked += w.stats.chunks > 0;
        // Blocks of 256 words, records of 6 words or more.
        blocks += w.stats.records_fit && m.records == (size_t{16} << 10) && w.stats.nodes > 100;
        fallback += !w.stats.records_fit;
      }
    }
  });
  EXPECT_GT(chunked, 200);
  EXPECT_GT(blocks, 10);
  EXPECT_GT(fallback, 100);
}

TEST(CollectionWriter, SmallCollections) {
  const struct {
    const char* name;
    std::string transactions;
    uint32_t min_support;
    Form form;
    std::string epsilon;
    std::string want;
  } cases[] = {
      {"the worked example", "1 2 3\n1 2\n2 3\n\n", 2, Form::kPlain, "",
       "# size: 6\nminimum_frequency: 0.5\n(4)\n2 (3)\n1 (2)\n3 (2)\n1 2 (2)\n2 3 (2)\n"},
      {"json with epsilon", "1 2 3\n1 2\n2 3\n\n", 2, Form::kJson, "0.1",
       "# size: 6\n{\n\t\"params\": {\n\t\tminimum_frequency: 0.5,\n\t\teps: 0.1\n\t},\n"
       "\t\"itemsets\": {\n\"*\": 4,\n\"2\": 3,\n\"1\": 2,\n\"3\": 2,\n\"1_2\": 2,\n\"2_3\": 2\n"
       "\t}\n}\n"},
      {"only the empty itemset", "1\n2\n", 2, Form::kJson, "",
       "# size: 1\n{\n\t\"params\": {\n\t\tminimum_frequency: 0.5\n\t},\n\t\"itemsets\": {\n"
       "\"*\": 2\n\t}\n}\n"},
      {"plain epsilon line after theta", "5\n", 1, Form::kPlain, "0.25",
       "# size: 2\nminimum_frequency: 0.5\neps: 0.25\n(1)\n5 (1)\n"},
      // Key length, not item count, and value order, not text order.
      {"ties by key length", "1000 9 10\n1000 9 10\n", 2, Form::kPlain, "",
       "# size: 8\nminimum_frequency: 0.5\n(2)\n9 (2)\n10 (2)\n1000 (2)\n9 10 (2)\n"
       "9 1000 (2)\n10 1000 (2)\n9 10 1000 (2)\n"},
      {"values beyond 32 bits", "18446744073709551615 0\n0 4294967296\n", 1, Form::kJson, "",
       "# size: 6\n{\n\t\"params\": {\n\t\tminimum_frequency: 0.5\n\t},\n\t\"itemsets\": {\n"
       "\"*\": 2,\n\"0\": 2,\n\"4294967296\": 1,\n\"0_4294967296\": 1,\n"
       "\"18446744073709551615\": 1,\n\"0_18446744073709551615\": 1\n\t}\n}\n"},
      // In JSON the empty key "*" comes before one-digit keys.
      {"json empty key first", "7\n7\n", 1, Form::kJson, "",
       "# size: 2\n{\n\t\"params\": {\n\t\tminimum_frequency: 0.5\n\t},\n\t\"itemsets\": {\n"
       "\"*\": 2,\n\"7\": 2\n\t}\n}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool json = c.form == Form::kJson;
    const std::string want = setmine_test::canonical(c.want, json);
    for (size_t window : {size_t{1}, size_t{3}, size_t{8} << 20}) {
      for (size_t records : {size_t{0}, size_t{1} << 20}) {
        const std::string got =
            write(c.transactions, c.min_support, c.form, {records, window}, Core::kAuto,
                  c.epsilon).text;
        EXPECT_EQ(setmine_test::canonical(got, json), want);
        EXPECT_EQ(got.size(), c.want.size());
      }
    }
  }
}

TEST(CollectionWriter, TooManyLinesIsAnErrorBeforeAnyOutput) {
  // One transaction of 64 items: 2^64 itemsets.
  std::string row;
  for (int i = 0; i < 64; ++i) row += std::to_string(i) + " ";
  // On threads too: counted apart, the sums of some threads fit.
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    try {
      const Written w = write(row + "\n", 1, Form::kPlain, {}, Core::kAuto, "", threads);
      ADD_FAILURE() << "no error: " << w.text.substr(0, 100);
    } catch (const fim::FimError& e) {
      EXPECT_STREQ(e.what(),
                   "Error: the collection would have more than 18446744073709551615 lines or "
                   "bytes");
    }
  }
}

}  // namespace
}  // namespace setmine
