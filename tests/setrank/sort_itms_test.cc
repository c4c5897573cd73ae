#include "sort_itms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "velora.h"

namespace {

TEST(SortItms, ReadsSortsAndJoins) {
  struct Case { const char* in; const char* sep; const char* out; };
  const Case cases[] = {
      {"3 1 ", " ", "1 3"},
      {"3 1 2", "_", "1_2_3"},
      {"", "_", ""},
      {" ", " ", ""},
      {"5", " ", "5"},
      {"2 2 1 ", " ", "1 2 2"},          // duplicates stay
      {"007 10 ", " ", "7 10"},          // leading zeros go
      {"  4\t\n2", "_", "2_4"},           // any blanks before a number
      {"4294967296 1 ", " ", "0 1"},     // reduced modulo 2^32
      {"4294967301 ", " ", "5"},
      {"99999999999999999999999 ", " ", "4294967295"},  // beyond 64 bits
      {"3 x 1", " ", "3"},               // reading stops where no number starts
  };
  for (const auto& c : cases) EXPECT_EQ(velora::sort_itms(c.in, c.sep), c.out) << c.in;
}

TEST(WriteDecimal, AllLengths) {
  char buf[20];
  for (std::uint64_t v : {0ull, 7ull, 10ull, 99ull, 100ull, 12345ull, 4294967295ull,
                          18446744073709551615ull}) {
    EXPECT_EQ(std::string(buf, velora::write_decimal(v, buf)), std::to_string(v));
  }
  for (std::uint64_t v = 1; v < 10000000000000000000ull; v *= 10) {
    EXPECT_EQ(std::string(buf, velora::write_decimal(v - 1, buf)), std::to_string(v - 1));
    EXPECT_EQ(std::string(buf, velora::write_decimal(v, buf)), std::to_string(v));
  }
}

TEST(SortItms, FastPathAgreesWithWriteContainer) {
  std::mt19937_64 rng(3);
  std::vector<std::uint32_t> scratch;
  for (int t = 0; t < 20000; ++t) {
    std::vector<std::uint64_t> values(rng() % 9);
    std::string plain, json;
    for (size_t i = 0; i < values.size(); ++i) {
      const int kind = static_cast<int>(rng() % 4);
      values[i] = kind == 0 ? rng() : kind == 1 ? rng() % 10 : rng() % 100000;
      plain += std::to_string(values[i]) + " ";
      if (i) json += '_';
      json += std::to_string(values[i]);
    }
    std::vector<std::uint32_t> items(values.begin(), values.end());
    std::sort(items.begin(), items.end());
    std::string out(plain.size(), '\0');
    out.resize(velora::write_sorted_items(plain, false, scratch, out.data()) - out.data());
    ASSERT_EQ(out, velora::write_container(items.begin(), items.end(), " ")) << plain;
    ASSERT_EQ(out, velora::sort_itms(plain, " "));
    out.assign(json.size(), '\0');
    out.resize(velora::write_sorted_items(json, true, scratch, out.data()) - out.data());
    ASSERT_EQ(out, velora::write_container(items.begin(), items.end(), "_")) << json;
  }
}

}  // namespace
