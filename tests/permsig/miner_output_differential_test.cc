// The two-pass reader of the miner's output against a plain reference of
// its rules, on random files drawn from a biased alphabet: indices with and
// without leading zeros, long and empty fields, blanks, carriage returns,
// other bytes anywhere (inside numbers too), empty lines, indices out of
// range or repeated, and a last line with or without its end. Files of
// 8 MB and more are read by several threads.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "labels.h"
#include "miner_output.h"
#include "patterns.h"
#include "run_program.h"
#include "test_text.h"

using namespace permsig;

namespace {

// What a read gives, as text: "error in <routine>", or every line by
// support, in file order within a support, one "support: indices" a line.
std::string listed(const std::vector<std::vector<std::vector<long>>>& by_support) {
  std::string s;
  for (size_t support = 0; support < by_support.size(); ++support)
    for (const auto& line : by_support[support]) {
      s += std::to_string(support) + ":";
      for (long v : line) {
        s += ' ';
        s += std::to_string(v);
      }
      s += "\n";
    }
  return s;
}

// The rules: a line is the text before a "\n"; its fields are split at ','
// and a field's value is its digits read as one number (0 if none). The
// first pass refuses a support above n or outside [lo, hi], the second an
// index not below n or repeated within a line.
std::string reference(const std::string& s, int n, int lo, int hi) {
  std::vector<std::vector<std::vector<long>>> by_support(n + 1);
  bool support_bad = false, index_bad = false;
  for (size_t start = 0, nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::vector<long> line{0};
    for (size_t i = start; i < nl; ++i)
      if (s[i] == ',') line.push_back(0);
      else if (s[i] >= '0' && s[i] <= '9') line.back() = std::min(line.back() * 10 + (s[i] - '0'), 1L << 40);
    const int support = (int)line.size();
    support_bad |= support > n || support < lo || support > hi;
    for (size_t k = 0; k < line.size(); ++k)
      index_bad |= line[k] >= n || std::count(line.begin(), line.begin() + k, line[k]) > 0;
    if (support <= n) by_support[support].push_back(line);
  }
  if (support_bad) return "error in allocate_space_next_read";
  return index_bad ? "error in load_transactions" : listed(by_support);
}

// A miner output file and what the reader is asked to load from it.
struct Input {
  std::string content, path;
  int n, lo, hi;
};

// What the reader gives for every input in turn, with `threads` reader
// threads. A refused file ends the process, so the reading is done by a
// child process that writes what it loaded for each file, each followed by
// a '\1', and its error line, if any, after them; a new child goes on from
// the file after the refused one.
std::vector<std::string> read_all(const std::vector<Input>& inputs, int threads) {
  std::vector<std::string> results;
  while (results.size() < inputs.size()) {
    const size_t first = results.size();
    int out[2];
    if (pipe(out) != 0) break;
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
      close(out[0]);
      dup2(out[1], 2);
      reader_threads = threads;
      for (size_t i = first; i < inputs.size(); ++i) {
        const Input& in = inputs[i];
        N = in.n;
        init_frequent_patterns("unused.tmp", "unused.dat");
        allocate_space_next_read(in.path.c_str(), in.lo, in.hi);
        load_transactions(in.path.c_str());
        std::vector<std::vector<std::vector<long>>> by_support(in.n + 1);
        for (int s = 0; s <= in.n; s++)
          for (int k = 0; k < frq_cnt[s]; k++)
            by_support[s].emplace_back(trans_per_frq[s][k], trans_per_frq[s][k] + s);
        end_frequent_patterns();
        const std::string text = listed(by_support) + "\1";
        for (size_t at = 0; at < text.size();) {
          const ssize_t put = write(out[1], text.data() + at, text.size() - at);
          if (put <= 0) _exit(3);
          at += (size_t)put;
        }
      }
      _exit(0);
    }
    close(out[1]);
    std::string got;
    char buf[65536];
    for (ssize_t r; (r = read(out[0], buf, sizeof buf)) > 0;) got.append(buf, (size_t)r);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    size_t at = 0;
    for (size_t end; (end = got.find('\1', at)) != std::string::npos; at = end + 1)
      results.push_back(got.substr(at, end - at));
    if (results.size() == inputs.size()) break;
    // The child stopped at this input.
    const std::string rest = got.substr(at), path = inputs[results.size()].path;
    std::string result = "status " + std::to_string(status) + ", " + rest;
    for (const char* fn : {"allocate_space_next_read", "load_transactions"})
      if (WIFEXITED(status) && WEXITSTATUS(status) == 1 &&
          rest == std::string("Error in function ") + fn + " while reading the file " + path + "\n")
        result = std::string("error in ") + fn;
    results.push_back(result);
    if (results.size() == first) break;
  }
  return results;
}

// One random line of the miner's output for `n` transactions, most of them
// well-formed: distinct indices below n, dressed with leading zeros,
// blanks and other bytes; all of them if `clean`.
std::string random_line(std::mt19937_64& rng, int n, bool clean = false) {
  auto pick = [&](int k) { return (int)(rng() % (uint64_t)k); };
  if (pick(25) == 0) return "";
  const int fields = !clean && pick(60) == 0 ? n + 1 : 1 + pick(std::min(n, 7));
  // The first `fields` of a random order of 0 .. n - 1.
  std::vector<int> indices(n);
  for (int i = 0; i < n; ++i) indices[i] = i;
  for (int i = 0; i < std::min(fields, n); ++i) std::swap(indices[i], indices[i + pick(n - i)]);
  std::string line;
  for (int f = 0; f < fields; ++f) {
    if (f) line += pick(5) == 0 ? ", " : ",";
    std::string field;
    switch (clean ? 5 : pick(80)) {
      case 0: field = std::to_string(n + pick(3)); break;                    // not below n
      case 1: field = std::to_string(indices[0]); break;                      // repeated
      case 2: field = "99999999999" + std::string(pick(12), '9'); break;     // beyond 32 bits
      case 3: field = std::to_string(4294967296LL + indices[f % n]); break;  // wraps in 32 bits
      case 4: field = ""; break;                                              // index 0
      default: field = std::to_string(indices[f % n]); break;
    }
    if (pick(6) == 0) field = std::string(1 + pick(12), '0') + field;  // past 7 digits
    // Skipped bytes, inside the number or around it.
    for (int extra = pick(10) == 0 ? 1 + pick(3) : 0; extra > 0; --extra)
      field.insert((size_t)pick((int)field.size() + 1), 1, " \r\t x-.\xc3\xa9\xff\x80;\0"[pick(14)]);
    line += field;
  }
  if (pick(10) == 0) line += '\r';
  return line;
}

std::string random_output(std::mt19937_64& rng, int n, size_t lines, bool clean) {
  std::string s;
  for (size_t l = 0; l < lines; ++l) s += random_line(rng, n, clean) + "\n";
  // A last line without its end, which is not a line: any text at all.
  if (rng() % 2) s += random_line(rng, n) + (rng() % 2 ? ",,5,5,99999999999" : "");
  return s;
}

TEST(MinerOutputDifferential, MatchesTheReferenceOnRandomFiles) {
  // One file in ten may break the rules anywhere; in the others only the
  // text after the last line end may. Every refused file costs a child
  // process, so they are the fewer.
  std::mt19937_64 rng(20261225);
  std::vector<Input> inputs;
  for (int i = 0; i < 3000; ++i) {
    const bool faulty = rng() % 10 == 0;
    const int n = 1 + (int)(rng() % 30);
    const int lo = faulty && rng() % 3 == 0 ? (int)(rng() % 3) : 0;
    const int hi = faulty && rng() % 3 == 0 ? std::max(lo, n - (int)(rng() % 3)) : n;
    const std::string content = random_output(rng, n, rng() % 10, !faulty);
    inputs.push_back({content, testsupport::write_temp_file(content, "out"), n, lo, hi});
  }
  const std::vector<std::string> got = read_all(inputs, 1);
  ASSERT_EQ(got.size(), inputs.size());
  size_t errors = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const Input& in = inputs[i];
    const std::string want = reference(in.content, in.n, in.lo, in.hi);
    if (want.rfind("error", 0) == 0) ++errors;
    ASSERT_EQ(got[i], want) << "file " << i << ", N = " << in.n << ", supports " << in.lo << " to " << in.hi
                            << ": " << testsupport::readable(in.content);
  }
  for (const Input& in : inputs) unlink(in.path.c_str());
  // Refused files were drawn often.
  EXPECT_GT(errors, inputs.size() / 20);
}

TEST(MinerOutputDifferential, SeveralReadersMatchTheReference) {
  // Files of a little more than 8 MB, read by 2 to 8 threads; in some of
  // them one bad line somewhere.
  std::mt19937_64 rng(8);
  const int n = 200;
  std::string clean;
  while (clean.size() < (8u << 20) + 100000) clean += random_line(rng, n, true) + "\n";
  const struct {
    int threads;
    std::string bad_line;
  } cases[] = {{3, ""}, {2, "5,5"}, {8, std::to_string(n)}, {4, std::string(n, ',')}};
  // The file without a bad line, and with one: refused as that line alone.
  const std::string loaded = reference(clean, n, 0, n);
  for (const auto& c : cases) {
    std::string content = clean;
    if (!c.bad_line.empty()) content.insert(content.find('\n', rng() % content.size()) + 1, c.bad_line + "\n");
    content += "1,1,1";  // not a line
    const Input in{content, testsupport::write_temp_file(content, "out"), n, 0, n};
    const std::string want = c.bad_line.empty() ? loaded : reference(c.bad_line + "\n", n, 0, n);
    const std::vector<std::string> got = read_all({in}, c.threads);
    unlink(in.path.c_str());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0] == want) << c.threads << " readers, bad line " << testsupport::readable(c.bad_line)
                                << "\n  reader:    " << got[0].substr(0, 200)
                                << "\n  reference: " << want.substr(0, 200);
  }
}

}  // namespace
