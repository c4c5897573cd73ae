/*
 * Checks how files are split into lines by writing content to a temporary file and reading it back
 * through the reader. The split tests share one helper that collects all lines, so they compare
 * whole files at once; the last test covers paths that cannot be opened.
 */
#include "line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"

namespace {

std::vector<std::string> read_all(const std::string& content) {
  const std::string path = testsupport::make_temp_dir() + "/f";
  testsupport::write_file(path, content);
  velora::LineReader r;
  EXPECT_TRUE(r.open(path));
  std::vector<std::string> lines;
  std::string_view line;
  while (r.next(line)) lines.emplace_back(line);
  // The loop ends when next returns false; this check makes sure that the cause was the end of the
  // file and not an error.
  EXPECT_FALSE(r.failed());
  return lines;
}

using Lines = std::vector<std::string>;

// A line feed ends a line and does not start another: "\n" is one empty line, and an empty file
// has none.
TEST(LineReader, SplitsAtLineFeedsOnly) {
  EXPECT_EQ(read_all(""), Lines{});
  EXPECT_EQ(read_all("\n"), Lines{""});
  EXPECT_EQ(read_all("a\n\nb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(read_all("a\r\n b \n"), (Lines{"a\r", " b "}));
  EXPECT_EQ(read_all(std::string("x\0y\n\xff", 5)),
            (Lines{std::string("x\0y", 3), "\xff"}));
}

TEST(LineReader, LongLinesAcrossBufferBoundaries) {
  // Lines far longer than the initial buffer, and many short ones around
  // them, so that lines straddle every buffer boundary.
  Lines expected;
  std::string content;
  for (int i = 0; i < 3; ++i) {
    // The three lengths differ by one byte, which shifts the short lines that follow against any
    // fixed buffer size.
    expected.push_back(std::string(3 * 1024 * 1024 + i, 'a' + i));
    for (int k = 0; k < 100000; ++k) expected.push_back(std::to_string(k));
  }
  for (const auto& l : expected) content += l + "\n";
  content.pop_back();  // last line without line feed
  EXPECT_EQ(read_all(content), expected);
}

TEST(LineReader, RefusesMissingFilesAndDirectories) {
  velora::LineReader r;
  const std::string dir = testsupport::make_temp_dir();
  EXPECT_FALSE(r.open(dir + "/missing"));
  EXPECT_FALSE(r.open(dir));
}

}  // namespace
