#include "output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

using velora::OutputBuffer;

// One call on a buffer of 8 bytes, and what the file holds after it.
struct Step {
  enum Op { kPut, kRoom, kFlush } op;
  std::string text;  // put: the piece; room: written into room(text.size())
  std::string file;
};

struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

const Scenario kScenarios[] = {
    {"pieces wait until the next one does not fit",
     {{Step::kPut, "abc", ""},
      {Step::kPut, "defgh", ""},  // exactly full
      {Step::kPut, "i", "abcdefgh"},
      {Step::kFlush, "", "abcdefghi"},
      {Step::kFlush, "", "abcdefghi"}}},
    {"a piece of the capacity or more goes out directly, after the bytes before it",
     {{Step::kPut, "ab", ""},
      {Step::kPut, "01234567", "ab01234567"},
      {Step::kPut, "x", "ab01234567"},
      {Step::kFlush, "", "ab01234567x"}}},
    {"room in the free part writes nothing",
     {{Step::kPut, "ab", ""}, {Step::kRoom, "cdefgh", ""}, {Step::kFlush, "", "abcdefgh"}}},
    {"room beyond the free part writes out first",
     {{Step::kPut, "abc", ""},
      {Step::kRoom, "defgh!", "abc"},
      {Step::kPut, "ij", "abc"},
      {Step::kFlush, "", "abcdefgh!ij"}}},
    {"room beyond the capacity grows the buffer",
     {{Step::kPut, "ab", ""},
      {Step::kRoom, "0123456789abcdefghij", "ab"},
      {Step::kFlush, "", "ab0123456789abcdefghij"}}},
    {"empty pieces and flushes of nothing",
     {{Step::kFlush, "", ""}, {Step::kPut, "", ""}, {Step::kRoom, "", ""},
      {Step::kFlush, "", ""}}},
};

TEST(OutputBuffer, WritesInOrderWhenFullOrFlushed) {
  for (const Scenario& s : kScenarios) {
    SCOPED_TRACE(s.name);
    const std::string path = testsupport::make_temp_dir() + "/out";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    {
      OutputBuffer out(fd, 8);
      for (const Step& step : s.steps) {
        SCOPED_TRACE(step.text);
        switch (step.op) {
          case Step::kPut:
            EXPECT_TRUE(out.put(step.text));
            break;
          case Step::kRoom: {
            char* p = out.room(step.text.size());
            if (!step.text.empty()) std::memcpy(p, step.text.data(), step.text.size());
            out.commit(p + step.text.size());
            EXPECT_TRUE(out.ok());
            break;
          }
          case Step::kFlush:
            EXPECT_TRUE(out.flush());
            break;
        }
        EXPECT_EQ(testsupport::read_file(path), step.file);
      }
    }
    close(fd);
  }
}

TEST(OutputBuffer, FailedWriteIsReportedFromThenOn) {
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  {
    OutputBuffer out(fd, 8);
    EXPECT_TRUE(out.put("abc"));  // only buffered
    EXPECT_FALSE(out.flush());
    EXPECT_FALSE(out.ok());
    EXPECT_FALSE(out.put("d"));
    char* p = out.room(4);
    std::memcpy(p, "efgh", 4);
    out.commit(p + 4);
    EXPECT_FALSE(out.ok());
    EXPECT_FALSE(out.flush());
  }
  {
    // A piece too large to buffer fails at once.
    OutputBuffer out(fd, 8);
    EXPECT_FALSE(out.put("0123456789"));
    EXPECT_FALSE(out.ok());
  }
  close(fd);
}

}  // namespace
