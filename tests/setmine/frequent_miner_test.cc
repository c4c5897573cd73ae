// Differential test of the mining cores: on many random data sets, sparse
// and dense, with copies of rows, an item in every row and repeated items,
// the nodes of every core, each expanded by every subset of its perfect
// extensions and of the common items, must give exactly the frequent
// itemsets that the brute force enumeration finds, each once, with their
// supports. A larger minimum support must give the same nodes in the same
// order, without those below it (the search per text window relies on it).
// The search as tasks, run by several searchers at once and in any order,
// must give the same nodes, task by task.
#include "frequent_miner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "database.h"
#include "test_data.h"
#include "transaction_reader.h"

namespace setmine {
namespace {

using fim::Core;
using setmine_test::kProfiles;
using setmine_test::Rows;

using Itemsets = std::map<std::vector<uint64_t>, uint32_t>;
using Node = std::tuple<std::vector<uint32_t>, std::vector<uint32_t>, uint32_t>;

// Collects the nodes and the itemsets they stand for, in item values.
class Collect : public NodeSink {
 public:
  explicit Collect(const fim::Database& db)
      : values_(db.item_value), common_(db.common_items) {}

  void node(const uint32_t* items, uint32_t n_items, const uint32_t* perfect,
            uint32_t n_perfect, uint32_t support) override {
    nodes.emplace_back(std::vector<uint32_t>(items, items + n_items),
                       std::vector<uint32_t>(perfect, perfect + n_perfect), support);
    std::vector<uint64_t> optional = common_;
    for (uint32_t i = 0; i < n_perfect; ++i) optional.push_back(values_[perfect[i]]);
    ASSERT_LT(optional.size(), 20u);
    for (uint32_t x = 0; x < (uint32_t{1} << optional.size()); ++x) {
      std::vector<uint64_t> set;
      for (uint32_t i = 0; i < n_items; ++i) set.push_back(values_[items[i]]);
      for (size_t b = 0; b < optional.size(); ++b)
        if (x >> b & 1) set.push_back(optional[b]);
      std::sort(set.begin(), set.end());
      ASSERT_TRUE(std::adjacent_find(set.begin(), set.end()) == set.end());
      const bool fresh = itemsets.emplace(set, support).second;
      ASSERT_TRUE(fresh) << "an itemset comes from two nodes";
    }
  }

  std::vector<Node> nodes;
  Itemsets itemsets;

 private:
  std::vector<uint64_t> values_, common_;
};

fim::Database database(const std::string& text, uint32_t min_support) {
  return fim::prepare_database(fim::parse_transactions(text, "t.dat"), min_support);
}

TEST(FrequentMiner, BothCoresMatchBruteForceOnRandomData) {
  std::mt19937 rng(20240611);
  int checked = 0;
  for (const auto& profile : kProfiles) {
    for (int round = 0; round < 60; ++round) {
      const Rows rows = setmine_test::random_rows(profile, rng);
      const std::string text = setmine_test::to_text(rows, rng);
      const uint32_t n = static_cast<uint32_t>(rows.size());
      const uint32_t min_support = 1 + static_cast<uint32_t>(rng() % n);
      const Itemsets want = setmine_test::brute_force(rows, min_support);
      for (Core core : {Core::kBitmap, Core::kLists}) {
        SCOPED_TRACE(std::string(profile.name) + " round " + std::to_string(round) +
                     (core == Core::kBitmap ? " bitmap" : " lists") + " min " +
                     std::to_string(min_support) + "\n" + text);
        fim::Database db = database(text, min_support);
        Collect got(db);
        auto miner = make_miner(std::move(db), core);
        miner->run(min_support, got);
        ASSERT_EQ(got.itemsets, want);
        ASSERT_EQ(std::get<2>(got.nodes.front()), n);  // the root first
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 840);
}

TEST(FrequentMiner, LargerMinimumGivesTheSameNodesWithoutTheLowerOnes) {
  std::mt19937 rng(77);
  for (const auto& profile : kProfiles) {
    for (int round = 0; round < 40; ++round) {
      const Rows rows = setmine_test::random_rows(profile, rng);
      const std::string text = setmine_test::to_text(rows, rng);
      const uint32_t n = static_cast<uint32_t>(rows.size());
      const uint32_t low = 1 + static_cast<uint32_t>(rng() % n);
      const uint32_t high = low + static_cast<uint32_t>(rng() % (n - low + 1));
      for (Core core : {Core::kBitmap, Core::kLists}) {
        SCOPED_TRACE(std::string(profile.name) + " round " + std::to_string(round) +
                     " min " + std::to_string(low) + " then " + std::to_string(high));
        fim::Database db = database(text, low);
        Collect first(db), again(db), higher(db);
        auto miner = make_miner(std::move(db), core);
        miner->run(low, first);
        miner->run(high, higher);
        miner->run(low, again);
        EXPECT_EQ(again.nodes, first.nodes);
        std::vector<Node> want;
        for (const Node& node : first.nodes)
          if (std::get<2>(node) >= high) want.push_back(node);
        EXPECT_EQ(higher.nodes, want);
      }
    }
  }
}

// Records the nodes only.
class Nodes : public NodeSink {
 public:
  void node(const uint32_t* items, uint32_t n_items, const uint32_t* perfect,
            uint32_t n_perfect, uint32_t support) override {
    nodes.emplace_back(std::vector<uint32_t>(items, items + n_items),
                       std::vector<uint32_t>(perfect, perfect + n_perfect), support);
  }
  std::vector<Node> nodes;
};

TEST(FrequentMiner, TasksOnSeveralThreadsGiveTheNodesOfOneSearch) {
  std::mt19937 rng(515);
  for (const auto& profile : kProfiles) {
    for (int round = 0; round < 20; ++round) {
      const Rows rows = setmine_test::random_rows(profile, rng);
      const std::string text = setmine_test::to_text(rows, rng);
      const uint32_t n = static_cast<uint32_t>(rows.size());
      const uint32_t min_support = 1 + static_cast<uint32_t>(rng() % n);
      for (Core core : {Core::kBitmap, Core::kLists}) {
        SCOPED_TRACE(std::string(profile.name) + " round " + std::to_string(round) +
                     (core == Core::kBitmap ? " bitmap" : " lists") + "\n" + text);
        auto miner = make_miner(database(text, min_support), core);
        Nodes want;
        miner->run(min_support, want);
        // Twice: the second start() must not see what the first left;
        // once on a team.
        for (int again = 0; again < 2; ++again) {
          Nodes root;
          Team team(4);
          const uint32_t tasks = miner->start(min_support, root, again ? &team : nullptr);
          std::vector<Nodes> got(tasks);
          // Three threads, tasks taken from the back.
          std::atomic<int> next{static_cast<int>(tasks) - 1};
          std::vector<std::thread> threads;
          for (int t = 0; t < 3; ++t)
            threads.emplace_back([&] {
              auto searcher = miner->searcher();
              for (int i; (i = next.fetch_sub(1)) >= 0;)
                searcher->task(static_cast<uint32_t>(i), got[i]);
            });
          for (auto& t : threads) t.join();
          std::vector<Node> all = root.nodes;
          for (const Nodes& g : got) all.insert(all.end(), g.nodes.begin(), g.nodes.end());
          ASSERT_EQ(all, want.nodes);
        }
      }
    }
  }
}

TEST(FrequentMiner, EdgeCases) {
  const struct {
    const char* name;
    std::string text;
    uint32_t min_support;
    Itemsets want;
  } cases[] = {
      {"only empty transactions", "\n\n\n", 1, {{{}, 3}}},
      {"one transaction: every subset", "5 3\n", 1,
       {{{}, 1}, {{3}, 1}, {{5}, 1}, {{3, 5}, 1}}},
      {"all rows equal", "1 2\n2 1\n1 2 2\n", 3,
       {{{}, 3}, {{1}, 3}, {{2}, 3}, {{1, 2}, 3}}},
      {"minimum equal to the transactions", "1 2\n1\n", 2, {{{}, 2}, {{1}, 2}}},
      {"nothing but the empty itemset", "1\n2\n3\n", 2, {{{}, 3}}},
      {"values beyond 32 bits", "18446744073709551615 0\n0\n", 1,
       {{{}, 2}, {{0}, 2}, {{18446744073709551615ull}, 1}, {{0, 18446744073709551615ull}, 1}}},
  };
  for (const auto& c : cases) {
    for (Core core : {Core::kBitmap, Core::kLists}) {
      SCOPED_TRACE(std::string(c.name) + (core == Core::kBitmap ? " bitmap" : " lists"));
      fim::Database db = database(c.text, c.min_support);
      Collect got(db);
      auto miner = make_miner(std::move(db), core);
      miner->run(c.min_support, got);
      EXPECT_EQ(got.itemsets, c.want);
    }
  }
}

}  // namespace
}  // namespace setmine
