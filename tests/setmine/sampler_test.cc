// The sample: draws that are the same on every machine (the generator is
// the standard one, the indices come from its raw output), uniform over the
// transactions, copied with their items, and written in the transactions
// format; a sample file that cannot be written is an error.
#include "sampler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "errors.h"
#include "run_program.h"
#include "transaction_reader.h"

namespace setmine {
namespace {

TEST(Sampler, TheGeneratorIsTheStandardOne) {
  // The value the language fixes for the 10000th output of the default
  // seeded 64-bit Mersenne twister.
  std::mt19937_64 g;
  g.discard(9999);
  EXPECT_EQ(g(), 9981545732273789042ull);
}

TEST(Sampler, DrawsArePinned) {
  // High 64 bits of output * n, so these never change between libraries.
  EXPECT_EQ(draw_indices(10, 8, 1), (std::vector<uint32_t>{1, 1, 4, 0, 3, 9, 4, 0}));
  EXPECT_EQ(draw_indices(1000000, 3, 42), (std::vector<uint32_t>{755155, 639031, 752145}));
  EXPECT_EQ(draw_indices(1, 5, 7), (std::vector<uint32_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(draw_indices(4294967295u, 1, 0), (std::vector<uint32_t>{686307269u}));
  // The index is the high half of the product, computed here independently.
  std::mt19937_64 g(123);
  for (uint32_t i : draw_indices(77, 1000, 123)) {
    const uint64_t x = g();
    const uint64_t hi = static_cast<uint64_t>((static_cast<unsigned __int128>(x) * 77) >> 64);
    ASSERT_EQ(i, hi);
  }
}

TEST(Sampler, DrawsAreUniform) {
  const uint32_t n = 10, draws = 200000;
  std::vector<uint32_t> count(n, 0);
  for (uint32_t i : draw_indices(n, draws, 99)) {
    ASSERT_LT(i, n);
    ++count[i];
  }
  // Chi-square with 9 degrees of freedom: 27.9 is its 0.999 quantile.
  double chi2 = 0;
  for (uint32_t c : count) chi2 += (c - 20000.0) * (c - 20000.0) / 20000.0;
  EXPECT_LT(chi2, 27.9);
  // Other seeds give other draws.
  EXPECT_NE(draw_indices(1000, 20, 1), draw_indices(1000, 20, 2));
}

TEST(Sampler, TakesTheTransactionsWithTheirItems) {
  const fim::Transactions tr = fim::parse_transactions("7 3\n\n3 3 9\n12\n", "t.dat");
  const fim::Transactions s = take_transactions(tr, {2, 0, 2, 1, 3});
  ASSERT_EQ(s.n_transactions(), 5u);
  EXPECT_EQ(s.n_item_ids, tr.n_item_ids);
  EXPECT_EQ(s.item_values, tr.item_values);
  std::vector<std::vector<uint64_t>> rows;
  for (uint32_t t = 0; t < s.n_transactions(); ++t) {
    rows.emplace_back();
    for (uint64_t i = s.offsets[t]; i < s.offsets[t + 1]; ++i)
      rows.back().push_back(s.item_values[s.items[i]]);
  }
  EXPECT_EQ(rows, (std::vector<std::vector<uint64_t>>{{3, 9}, {7, 3}, {3, 9}, {}, {12}}));
}

TEST(Sampler, WritesTheTransactionsFormat) {
  const std::string dir = testsupport::make_temp_dir();
  const fim::Transactions tr =
      fim::parse_transactions("7 3\n\n18446744073709551615 0\n", "t.dat");
  write_transactions(take_transactions(tr, {0, 1, 2, 0}), dir + "/s.dat");
  EXPECT_EQ(testsupport::read_file(dir + "/s.dat"),
            "7 3\n\n18446744073709551615 0\n7 3\n");
  // What is written reads back as the same transactions.
  const fim::Transactions back = fim::read_transactions(dir + "/s.dat");
  EXPECT_EQ(back.n_transactions(), 4u);
}

TEST(Sampler, WriteFailures) {
  const std::string dir = testsupport::make_temp_dir();
  std::string big;
  for (int t = 0; t < 30000; ++t) big += std::to_string(t) + " 1 2 3\n";
  const fim::Transactions tr = fim::parse_transactions(big, "t.dat");
  const struct {
    const char* name;
    std::string path;
    std::string message;
  } cases[] = {
      {"a folder", dir, "Error: cannot open sample file '" + dir + "': Is a directory"},
      {"a missing folder", dir + "/none/s.dat",
       "Error: cannot open sample file '" + dir + "/none/s.dat': No such file or directory"},
      {"a full device", "/dev/full",
       "Error: cannot write sample file '/dev/full': No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      write_transactions(tr, c.path);
      ADD_FAILURE() << "no error";
    } catch (const fim::FimError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace setmine
