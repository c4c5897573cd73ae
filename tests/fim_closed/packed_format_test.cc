// The packed form of the transaction lists (-f packed): on random data sets
// and with both cores it holds exactly the lists of the text form, line for
// line, with the header naming N and the index width; also through the
// smallest buffer, across the 2-byte / 4-byte width bound, with an output
// limit and an empty support range; and -t N is accepted without changing a
// byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "closed_miner.h"
#include "output_writer.h"
#include "run_program.h"
#include "transaction_reader.h"

namespace fim {
namespace {

using Lines = std::vector<std::vector<uint32_t>>;

constexpr size_t kSmallestCapacity = (OutputWriter::kMaxBatch + 1) * TidText::kSlot;

// Mines `text` into a file in `format` through a buffer of `capacity`
// bytes and returns the file.
std::string mine(const std::string& text, int64_t lo, int64_t hi, Core core, size_t capacity,
                 Format format) {
  Transactions tr = parse_transactions(text, "t.dat");
  const uint32_t n = tr.n_transactions();
  const std::string path = testsupport::make_temp_dir() + "/out";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  if (const auto range = support_range(lo, hi, n)) {
    Database db = prepare_database(std::move(tr), range->min_support);
    const TidText tids(n, format == Format::kPacked);
    OutputWriter out(fd, path, format, &tids, nullptr, capacity);
    mine_closed(std::move(db), *range, out, core);
    out.finish();
  }
  close(fd);
  return testsupport::read_file(path);
}

Lines text_lines(const std::string& content) {
  Lines lines;
  std::istringstream in(content);
  std::string line, field;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    lines.emplace_back();
    while (std::getline(fields, field, ',')) lines.back().push_back((uint32_t)std::stoul(field));
  }
  return lines;
}

// Decodes a packed file, checking its header against n; a broken file
// adds a failure and gives what was read so far.
Lines packed_lines(const std::string& content, uint32_t n) {
  Lines lines;
  EXPECT_GE(content.size(), kPackedHeader);
  if (content.size() < kPackedHeader) return lines;
  EXPECT_EQ(content.compare(0, 8, std::string(kPackedMagic, 8)), 0);
  uint32_t header_n = 0;
  for (int b = 0; b < 4; b++) header_n |= (uint32_t)(unsigned char)content[8 + b] << (8 * b);
  EXPECT_EQ(header_n, n);
  const size_t w = (unsigned char)content[12];
  EXPECT_EQ(w, packed_width(n));
  EXPECT_EQ(content.compare(13, 3, std::string(3, '\0')), 0);
  EXPECT_EQ((content.size() - kPackedHeader) % w, 0u);
  const uint32_t end_bit = uint32_t{1} << (8 * w - 1);
  bool open = false;
  for (size_t at = kPackedHeader; at + w <= content.size(); at += w) {
    uint32_t v = 0;
    for (size_t b = 0; b < w; b++) v |= (uint32_t)(unsigned char)content[at + b] << (8 * b);
    if (!open) lines.emplace_back();
    lines.back().push_back(v & (end_bit - 1));
    open = !(v & end_bit);
  }
  EXPECT_FALSE(open) << "the last line has no end";
  return lines;
}

// Where two sets of lines first differ, or "" when they do not.
std::string first_difference(const Lines& text, const Lines& packed) {
  auto show = [](const std::vector<uint32_t>& l) {
    std::string s;
    for (uint32_t t : l) {
      if (!s.empty()) s += ',';
      s += std::to_string(t);
    }
    return s;
  };
  for (size_t k = 0; k < std::max(text.size(), packed.size()); k++) {
    if (k < text.size() && k < packed.size() && text[k] == packed[k]) continue;
    return "line " + std::to_string(k) + ": text " + (k < text.size() ? show(text[k]) : "<none>") +
           ", packed " + (k < packed.size() ? show(packed[k]) : "<none>");
  }
  return "";
}

std::string random_transactions(std::mt19937& rng, int n_trans, int n_items, double density) {
  std::uniform_real_distribution<double> u(0, 1);
  std::string s;
  for (int t = 0; t < n_trans; t++) {
    for (int i = 0; i < n_items; i++)
      if (u(rng) < density) s += std::to_string(i * 7 + 1) + " ";
    s += "\n";
  }
  return s;
}

TEST(PackedFormat, SameListsAsTheTextForm) {
  struct Shape {
    const char* name;
    int n_trans, n_items;
    double density;
    int64_t lo, hi;
  };
  const Shape shapes[] = {
      {"sparse", 300, 40, 0.08, 1, 1000},
      {"dense", 120, 14, 0.6, 2, 1000},
      {"dense, a band of supports", 200, 12, 0.5, 30, 90},
      {"one transaction", 1, 5, 0.9, 0, 5},
      {"sparse, long lists", 2000, 6, 0.5, 1, 2000},
  };
  std::mt19937 rng(20261226);
  for (const Shape& s : shapes) {
    for (int round = 0; round < 4; round++) {
      const std::string data = random_transactions(rng, s.n_trans, s.n_items, s.density);
      for (Core core : {Core::kBitmap, Core::kLists}) {
        for (size_t capacity : {kSmallestCapacity, OutputWriter::kDefaultCapacity}) {
          const std::string where = std::string(s.name) + ", round " + std::to_string(round) +
                                    (core == Core::kBitmap ? ", bitmap" : ", lists") +
                                    ", capacity " + std::to_string(capacity);
          const Lines text = text_lines(mine(data, s.lo, s.hi, core, capacity, Format::kTids));
          const Lines packed =
              packed_lines(mine(data, s.lo, s.hi, core, capacity, Format::kPacked), s.n_trans);
          EXPECT_EQ(first_difference(text, packed), "") << where;
          EXPECT_FALSE(text.empty()) << where;
        }
      }
    }
  }
}

TEST(PackedFormat, IndexWidthAtItsBound) {
  // The highest index is N - 1: 32767 still fits 15 bits, 32768 does not.
  for (uint32_t n : {32768u, 32769u, 40000u}) {
    std::string data;
    for (uint32_t t = 0; t < n; t++) data += t % 3 == 0 ? "1 2\n" : t % 2 ? "2\n" : "3\n";
    data += "1 3\n";
    const Lines text = text_lines(mine(data, 1, n + 1, Core::kAuto, kSmallestCapacity, Format::kTids));
    const Lines packed =
        packed_lines(mine(data, 1, n + 1, Core::kAuto, kSmallestCapacity, Format::kPacked), n + 1);
    EXPECT_EQ(first_difference(text, packed), "") << n + 1 << " transactions";
    EXPECT_EQ(packed_width(n + 1), n + 1 <= 32768 ? 2u : 4u);
  }
}

TEST(PackedFormat, TheProgramWritesItWithAHeaderLimitAndThreads) {
  const std::string dir = testsupport::make_temp_dir();
  std::mt19937 rng(7);
  testsupport::write_file(dir + "/t.dat", random_transactions(rng, 150, 20, 0.3));
  auto run = [&](const std::vector<std::string>& args) {
    return testsupport::run_program(FIM_CLOSED_PATH, args, "", dir);
  };
  ASSERT_EQ(run({"-f", "packed", "2", "150", "p1", "t.dat"}).status, 0);
  const std::string packed = testsupport::read_file(dir + "/p1");
  ASSERT_EQ(run({"2", "150", "text", "t.dat"}).status, 0);
  EXPECT_EQ(first_difference(text_lines(testsupport::read_file(dir + "/text")), packed_lines(packed, 150)), "");
  // -t N leaves every byte as it is.
  for (const char* t : {"1", "3", "0"}) {
    ASSERT_EQ(run({"-t", t, "-f", "packed", "2", "150", "pt", "t.dat"}).status, 0) << t;
    EXPECT_EQ(testsupport::read_file(dir + "/pt"), packed) << "-t " << t;
  }
  // The limit counts the header: exactly the size passes, one byte less not.
  const std::string size = std::to_string(packed.size());
  const std::string less = std::to_string(packed.size() - 1);
  EXPECT_EQ(run({"-l", size, "-f", "packed", "2", "150", "pl", "t.dat"}).status, 0);
  EXPECT_EQ(testsupport::read_file(dir + "/pl"), packed);
  const testsupport::RunResult over = run({"-l", less, "-f", "packed", "2", "150", "po", "t.dat"});
  EXPECT_EQ(over.status, 1);
  EXPECT_EQ(over.err, "Error: the output would exceed the limit of " + less + " bytes set with -l\n");
  EXPECT_NE(access((dir + "/po").c_str(), F_OK), 0);
  // No support in the range: the header alone.
  ASSERT_EQ(run({"-f", "packed", "151", "300", "pe", "t.dat"}).status, 0);
  const std::string empty = testsupport::read_file(dir + "/pe");
  EXPECT_EQ(empty.size(), kPackedHeader);
  EXPECT_EQ(packed_lines(empty, 150), Lines{});
}

}  // namespace
}  // namespace fim
