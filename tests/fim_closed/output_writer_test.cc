/*
 * Checks the bytes that OutputWriter sends to a file descriptor and the table of index texts it is
 * given. The helpers open a fresh temporary file, pass lines through the writer, call finish,
 * close the descriptor themselves and read the file back. The tests compare that with text built
 * separately, at several buffer capacities, because the place where a buffer ends must not show in
 * the output. The rest provoke errors, with a byte limit or a device that refuses every write, and
 * compare the message.
 */
#include "output_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "errors.h"
#include "run_program.h"

namespace fim {
namespace {

// Room for kMaxBatch slots and one more. It is the least capacity used here, so that writes come
// as often as possible.
constexpr size_t kSmallest = (OutputWriter::kMaxBatch + 1) * TidText::kSlot;

// The last byte of a slot holds the length of its text, comma included: for 999 it is 4. The cast
// keeps that byte from being read as a negative number.
std::string slot_text(const TidText& t, uint32_t tid) {
  const char* s = t.slot(tid);
  return std::string(s, static_cast<unsigned char>(s[TidText::kSlot - 1]));
}

TEST(TidText, HoldsEachIndexFollowedByAComma) {
  // One more than the highest index checked, since indices start at 0. The checks sit on both
  // sides of a change in the number of digits, such as 9 and 10.
  const TidText t(100001);
  EXPECT_EQ(slot_text(t, 0), "0,");
  EXPECT_EQ(slot_text(t, 9), "9,");
  EXPECT_EQ(slot_text(t, 10), "10,");
  EXPECT_EQ(slot_text(t, 999), "999,");
  EXPECT_EQ(slot_text(t, 1000), "1000,");
  EXPECT_EQ(slot_text(t, 100000), "100000,");
}

// Writes `lines` (each a list of indices) through a writer of the given
// capacity and returns the file content.
std::string write_lines(const std::vector<std::vector<uint32_t>>& lines,
                        size_t capacity) {
  // Covers the indices 0 to 4999, so no line may hold a larger one.
  const TidText tids(5000);
  const std::string path = testsupport::make_temp_dir() + "/out.txt";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  OutputWriter w(fd, path, tids, capacity);
  for (const auto& line : lines) {
    // Only indices are passed in; the separators come from the writer. {3, 17, 4999} has to become
    // "3,17,4999", so the comma stored after the last index must not reach the file.
    for (uint32_t t : line) w.put(t);
    w.end_line();
  }
  // Has to come before close, as text may still be waiting in the buffer.
  w.finish();
  EXPECT_EQ(w.lines(), lines.size());
  close(fd);
  return testsupport::read_file(path);
}

TEST(OutputWriter, WritesLinesWhateverTheBufferSize) {
  std::vector<std::vector<uint32_t>> lines = {{0}, {3, 17, 4999}, {12}};
  std::vector<uint32_t> long_line;
  // Gives 1667 indices of one to four digits, so the texts do not line up with the buffer. The odd
  // capacities below shift its end by a few bytes more.
  for (uint32_t t = 0; t < 5000; t += 3) long_line.push_back(t);
  lines.push_back(long_line);
  lines.push_back({7, 8});

  std::string expected;
  for (const auto& line : lines) {
    for (size_t i = 0; i < line.size(); ++i) {
      if (i) expected += ',';
      expected += std::to_string(line[i]);
    }
    expected += "\n";
  }
  for (size_t capacity : {kSmallest, kSmallest + 1, kSmallest + 7, size_t{1} << 20}) {
    SCOPED_TRACE(capacity);
    EXPECT_EQ(write_lines(lines, capacity), expected);
  }
}

// What a writer of the given capacity and output limit leaves in its file
// for `lines`, and the error it stopped with (empty if none).
struct Limited {
  std::string content, error;
};
Limited write_limited(const std::vector<std::vector<uint32_t>>& lines,
                      size_t capacity, uint64_t limit) {
  const TidText tids(5000);
  const std::string path = testsupport::make_temp_dir() + "/out.txt";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  Limited r;
  {
    // The inner block ends the writer's life before the descriptor is closed and the file read, so
    // nothing it does on destruction can come after either.
    OutputWriter w(fd, path, tids, capacity);
    // Set before the first put, so that the limit applies from the first byte on.
    w.limit_output(limit);
    try {
      for (const auto& line : lines) {
        for (uint32_t t : line) w.put(t);
        w.end_line();
      }
      w.finish();
    } catch (const FimError& e) {
      r.error = e.what();
    }
  }
  close(fd);
  r.content = testsupport::read_file(path);
  return r;
}

TEST(OutputWriter, LimitIsCheckedBeforeEveryWrite) {
  // Lines of 1000 indices: many buffers of the smallest capacity.
  std::vector<std::vector<uint32_t>> lines(40);
  // The factor 7 and the offset i vary the indices and their lengths from line to line; the
  // remainder keeps them below 5000, the size of the index table.
  for (size_t i = 0; i < lines.size(); ++i)
    for (uint32_t t = 0; t < 1000; ++t) lines[i].push_back((t * 7 + i) % 5000);
  const std::string full = write_lines(lines, kSmallest);
  ASSERT_GT(full.size(), 8 * kSmallest);
  // A limit equal to the full size must still let everything through: it is the largest size
  // allowed, not the first one refused.
  for (uint64_t limit : {uint64_t{full.size()}, uint64_t{full.size() + 1},
                         OutputWriter::kNoLimit}) {
    SCOPED_TRACE(limit);
    const Limited r = write_limited(lines, kSmallest, limit);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.content, full);
  }
  for (uint64_t limit : {uint64_t{0}, uint64_t{1}, uint64_t{kSmallest - 1},
                         uint64_t{kSmallest}, uint64_t{full.size() / 2},
                         uint64_t{full.size() - 1}}) {
    SCOPED_TRACE(limit);
    const Limited r = write_limited(lines, kSmallest, limit);
    EXPECT_EQ(r.error, "Error: the output would exceed the limit of " +
                           std::to_string(limit) + " bytes set with -l");
    // What went out before the refused write stays within the limit, and
    // only whole buffers were refused: nearly all of the room is used.
    EXPECT_LE(r.content.size(), limit);
    // The unused room must be smaller than one buffer. With a limit of kSmallest - 1 an empty file
    // passes, but with kSmallest at least one byte must have gone out.
    EXPECT_GT(r.content.size() + kSmallest, limit);
    // What was written is an exact beginning of the full output, though it may stop in the middle
    // of a line.
    EXPECT_EQ(full.compare(0, r.content.size(), r.content), 0);
  }
}

TEST(OutputWriter, FullDiskIsAnError) {
  const TidText tids(10);
  // On Linux this device opens normally and fails each write with "No space left on device".
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  OutputWriter w(fd, "/dev/full", tids, kSmallest);
  try {
    // The error may come from put, end_line or finish, depending on when the buffer is first
    // written, so all three stand inside the try block.
    for (int i = 0; i < 100; ++i) {
      w.put(1);
      w.end_line();
    }
    w.finish();
    ADD_FAILURE() << "no error";
  } catch (const FimError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Error: cannot write output file '/dev/full': No space left on device");
  }
  close(fd);
}

// Writes itemset lines (kept item ids of `db`, support, optional indices)
// in `format` through a writer of the given capacity; returns the file.
std::string write_itemsets(const Database& db, Format format,
                           const std::vector<std::vector<uint32_t>>& sets,
                           size_t capacity) {
  const TidText tids(5000);
  const ItemText items(db, ' ');
  const std::string path = testsupport::make_temp_dir() + "/out.txt";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  OutputWriter w(fd, path, format, &tids, &items, capacity);
  for (const auto& set : sets) {
    // The support is simply the set size plus one, which the test can work out again for its
    // expected text.
    w.put_itemset(set.data(), set.size(), static_cast<uint32_t>(set.size() + 1));
    // Without indices put_itemset completes the line by itself. With them the line stays open for
    // put, and end_line closes it.
    if (w.writes_tids()) {
      w.put(static_cast<uint32_t>(set.size()));
      w.put(4999);
      w.end_line();
    }
  }
  w.finish();
  EXPECT_EQ(w.lines(), sets.size());
  close(fd);
  return testsupport::read_file(path);
}

TEST(OutputWriter, WritesItemsetsInValueOrderWhateverTheBufferSize) {
  // 300 kept items whose values run against their ids, large values among
  // them, and two items common to all transactions.
  Database db;
  db.n_items = 300;
  // Even ids get values from 1000 down to 702, odd ids values just below the largest 64-bit
  // number. The common 5000 falls between the two groups and the other common item after both, so
  // the writer has to merge them in, not just add them at one end.
  for (uint32_t i = 0; i < 300; ++i)
    db.item_value.push_back(i % 2 ? 18446744073709551615u - i : 1000 - i);
  db.common_items = {5000, 18446744073709551615u};
  std::vector<uint32_t> all(300);
  for (uint32_t i = 0; i < 300; ++i) all[i] = 299 - i;
  const std::vector<std::vector<uint32_t>> sets = {{}, {7, 3}, all, {0}};

  // Builds the expected text by sorting the values. The empty set still shows the common items,
  // "5000 18446744073709551615 (1)", and {7, 3} puts 18446744073709551608 before
  // 18446744073709551612 between them.
  auto items_text = [&](const std::vector<uint32_t>& set) {
    std::vector<uint64_t> values = {5000, 18446744073709551615u};
    for (uint32_t i : set) values.push_back(db.item_value[i]);
    std::sort(values.begin(), values.end());
    std::string s;
    for (uint64_t v : values) s += std::to_string(v) + " ";
    return s + "(" + std::to_string(set.size() + 1) + ")";
  };
  std::string items, both;
  for (const auto& set : sets) {
    items += items_text(set) + "\n";
    both += items_text(set) + "\t" + std::to_string(set.size()) + ",4999\n";
  }
  for (size_t capacity : {kSmallest, kSmallest + 5, size_t{1} << 20}) {
    SCOPED_TRACE(capacity);
    EXPECT_EQ(write_itemsets(db, Format::kItems, sets, capacity), items);
    EXPECT_EQ(write_itemsets(db, Format::kBoth, sets, capacity), both);
  }
}

TEST(OutputWriter, StandardOutputIsNamedInErrors) {
  const TidText tids(10);
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  // The path "-" only changes how the error names its target; the bytes still go to the descriptor
  // passed in.
  OutputWriter w(fd, "-", tids, kSmallest);
  w.put(1);
  w.end_line();
  try {
    // Only finish is inside the try block, so the one short line before it must stay in the buffer
    // until here.
    w.finish();
    ADD_FAILURE() << "no error";
  } catch (const FimError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Error: cannot write standard output: No space left on device");
  }
  close(fd);
}

}  // namespace
}  // namespace fim
