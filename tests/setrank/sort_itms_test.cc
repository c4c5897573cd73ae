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
  for (const auto& c : cases) EXPECT_EQ(setrank::sort_itms(c.in, c.sep), c.out) << c.in;
}

// Items at every digit count, written in exactly the room of the key as
// matched: the bytes after that room must stay untouched.
TEST(SortItms, ItemsOfEveryLengthInTheRoomOfTheKey) {
  std::vector<std::uint64_t> values = {4294967295ull};
  for (std::uint64_t v = 1; v <= 1000000000ull; v *= 10) {
    values.push_back(v - 1);
    values.push_back(v);
  }
  std::vector<std::uint32_t> scratch;
  for (const bool json : {false, true}) {
    const char sep = json ? '_' : ' ';
    for (const std::uint64_t v : values) {
      // The item alone, and after a larger one that it must move in front of.
      for (const bool behind_max : {false, true}) {
        const std::string item = std::to_string(v);
        std::string key = behind_max ? "4294967295" + std::string(1, sep) + item : item;
        if (!json) key += ' ';
        std::string buf(key.size() + 8, '#');
        char* end = setrank::write_sorted_items(key, json, scratch, buf.data());
        const std::string want = behind_max ? item + sep + "4294967295" : item;
        EXPECT_EQ(std::string(buf.data(), end), want) << key;
        EXPECT_EQ(buf.substr(key.size()), std::string(8, '#')) << key;
      }
    }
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
    out.resize(setrank::write_sorted_items(plain, false, scratch, out.data()) - out.data());
    ASSERT_EQ(out, velora::write_container(items.begin(), items.end(), " ")) << plain;
    ASSERT_EQ(out, setrank::sort_itms(plain, " "));
    out.assign(json.size(), '\0');
    out.resize(setrank::write_sorted_items(json, true, scratch, out.data()) - out.data());
    ASSERT_EQ(out, velora::write_container(items.begin(), items.end(), "_")) << json;
  }
}

}  // namespace
