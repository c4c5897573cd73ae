/*
 * Tests the joining of values into text and the size that get_size finds for a collection file.
 * Most get_size cases are table rows of content, flag and expected count, written in turn to the
 * same temporary file. With the flag set, a size line gives the answer; without such a line, or
 * with the flag off, the lines that don't start with '#' are counted. Failures arrive as
 * exceptions, whose type and text are both checked.
 */
#include "velora.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "run_program.h"

namespace {

using testsupport::make_temp_dir;
using testsupport::write_file;

// The separator goes between values only, so an empty range gives an empty string and a single
// value stands alone.
TEST(WriteContainer, JoinsValuesWithSeparator) {
  std::vector<std::uint32_t> none, one{42}, many{1, 20, 300};
  EXPECT_EQ(velora::write_container(none.begin(), none.end(), "_"), "");
  EXPECT_EQ(velora::write_container(one.begin(), one.end(), "_"), "42");
  EXPECT_EQ(velora::write_container(many.begin(), many.end(), " "), "1 20 300");
  EXPECT_EQ(velora::write_container(many.begin(), many.end(), ", "), "1, 20, 300");
  std::vector<std::uint32_t> big{4294967295u, 0};
  EXPECT_EQ(velora::write_container(big.begin(), big.end(), "_"), "4294967295_0");
}

// One file content, the flag passed to get_size and the count it must return.
struct SizeCase {
  const char* name;
  const char* content;
  bool use_metadata;
  velora::count expected;
};

// The constants as get_size reads a collection with them: only '#' starts
// a line that is not counted (one line starts with the byte below it, two
// with the byte above, four with '#'); the size line is exactly "# size:",
// its number right after the colon; the count holds 64 bits.
TEST(Constants, MarkTheMetadataAndSizeLines) {
  // In the third case none of the three near misses is a size line, but each starts with '#', so
  // only "(1)" is counted.
  const SizeCase cases[] = {
      {"only '#' starts a metadata line", "\"a\n$b\n$c\n#1\n#2\n#3\n#4\n", false, 3},
      {"number right after the colon", "# size:9\n(1)\n", true, 9},
      {"size prefix exact in case and blanks", "# Size: 9\n#  size: 9\n# size 9\n(1)\n", true, 1},
      {"size line of 20 digits", "# size: 18446744073709551615\n", true, UINT64_MAX},
  };
  const std::string dir = make_temp_dir();
  for (const auto& c : cases) {
    write_file(dir + "/f", c.content);
    EXPECT_EQ(velora::get_size(dir + "/f", c.use_metadata), c.expected) << c.name;
  }
}

TEST(GetSize, CountsLinesOrReadsMetadata) {
  // In the fifth case the answer is 7, not the 4 lines that counting would give.
  const SizeCase cases[] = {
      {"empty file", "", true, 0},
      {"blank lines count", "\n\n1 (3)\n", false, 3},
      {"last line without line feed counts", "(5)\n1 (3)", false, 2},
      {"hash lines skipped without metadata", "# size: 99\n#x\n(5)\n", false, 1},
      {"size line wins over lines before it", "a\nb\nc\n# size: 7\nd\n", true, 7},
      {"first size line only", "# size: 7\n# size: 8\n", true, 7},
      {"no space after hash is skipped", "#size: 7\n(1)\n", true, 1},
      {"leading blanks and rest of line ignored", "# size:   12abc\n", true, 12},
      {"sign accepted", "# size: +5\n", true, 5},
      {"json braces count", "{\n  \"*\": 5,\n  \"1\": 3\n}\n", false, 4},
      {"short hash line never qualifies", "# siz\n", true, 0},
  };
  const std::string dir = make_temp_dir();
  for (const auto& c : cases) {
    const std::string path = dir + "/f";
    write_file(path, c.content);
    EXPECT_EQ(velora::get_size(path, c.use_metadata), c.expected) << c.name;
  }
}

TEST(GetSize, Errors) {
  const std::string dir = make_temp_dir();
  EXPECT_THROW(velora::get_size(dir + "/missing", false), std::runtime_error);
  // The check above already fails if nothing is thrown, so this block looks only at the message.
  try {
    velora::get_size(dir + "/missing", false);
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "No such file or directory");
  }
  write_file(dir + "/nodigit", "# size: x\n");
  try {
    velora::get_size(dir + "/nodigit", true);
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument& e) {
    // The text is the one that libstdc++ gives to a failed std::stoul; another standard library
    // may word it differently.
    EXPECT_STREQ(e.what(), "stoul");
  }
  // 2^64, one more than fits. The value written to "max" below is the largest that does.
  write_file(dir + "/big", "# size: 18446744073709551616\n");
  try {
    velora::get_size(dir + "/big", true);
    ADD_FAILURE() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "stoul");
  }
  write_file(dir + "/max", "# size: 18446744073709551615\n");
  EXPECT_EQ(velora::get_size(dir + "/max", true), UINT64_MAX);
}

}  // namespace
