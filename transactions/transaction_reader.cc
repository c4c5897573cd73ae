#include "transaction_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "errors.h"

namespace fim {

namespace {

constexpr size_t kBlockSize = 1 << 20;

constexpr uint64_t kDirectLimit = 1 << 20;
constexpr uint32_t kNoId = UINT32_MAX;

enum ByteClass : uint8_t { kDigit, kBlank, kCarriageReturn, kLineEnd, kOther };

struct ClassTable {
  ByteClass cls[256];
  constexpr ClassTable() : cls() {
    for (int b = 0; b < 256; ++b) cls[b] = kOther;
    for (int b = '0'; b <= '9'; ++b) cls[b] = kDigit;
    cls[static_cast<int>(' ')] = kBlank;
    cls[static_cast<int>('\t')] = kBlank;
    cls[static_cast<int>('\r')] = kCarriageReturn;
    cls[static_cast<int>('\n')] = kLineEnd;
  }
};
constexpr ClassTable kClasses;

std::string describe_byte(unsigned char b) {
  char text[32];
  if (b >= 0x21 && b < 0x7f)
    snprintf(text, sizeof text, "'%c'", b);
  else
    snprintf(text, sizeof text, "byte 0x%02x", b);
  return text;
}

// A malformed line, as found by a Parser: its index (counting from 0 in
// the bytes the parser was fed) and what is wrong with it.
struct BadLine {
  uint32_t line;
  std::string what;
};

std::string bad_line_message(const std::string& name, uint64_t line,
                             const std::string& what) {
  return "Error: transactions file '" + name + "', line " +
         std::to_string(line + 1) + ": " + what;
}

// Dense ids of item values: values below kDirectLimit through a flat table
// that grows on demand, larger ones through a hash map.
class ValueIds {
 public:
  // The id slot of `v`, kNoId until the caller sets it.
  uint32_t& slot(uint64_t v) {
    if (v < kDirectLimit) {
      if (v >= direct_.size()) {
        size_t size = direct_.empty() ? 1024 : direct_.size();
        while (size <= v) size *= 2;
        direct_.resize(size, kNoId);
      }
      return direct_[v];
    }
    return large_.try_emplace(v, kNoId).first->second;
  }

  // Sets values[id] = v for every value with an id.
  void fill_values(std::vector<uint64_t>& values) const {
    for (uint64_t v = 0; v < direct_.size(); ++v)
      if (direct_[v] != kNoId) values[direct_[v]] = v;
    for (const auto& [v, id] : large_) values[id] = v;
  }

 private:
  std::vector<uint32_t> direct_;
  std::unordered_map<uint64_t, uint32_t> large_;
};

// Incremental parser: bytes arrive in blocks, the state of the current line
// carries over from one block to the next.
class Parser {
 public:
  explicit Parser(const std::string& name) : name_(name) {}

  // Reserves room for the most items `size` bytes can hold (every item but
  // the last takes at least two bytes), so the item array never moves while
  // it grows; pages that are never filled cost no memory. Only a hint: if
  // the room cannot be had, the arrays grow as usual.
  void expect_size(uint64_t size) {
    try {
      out_.items.reserve(size / 2 + 1);
      out_.offsets.reserve(size / 16 + 2);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
  }

  void feed(const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const unsigned char b = p[i];
      const ByteClass c = kClasses.cls[b];
      if (pending_cr_ && c != kLineEnd) fail_line("carriage return inside a line");
      if (c == kDigit) {
        const uint64_t d = b - '0';
        if (value_ > (UINT64_MAX - d) / 10) fail_line("item value too large");
        value_ = value_ * 10 + d;
        in_number_ = true;
        line_has_bytes_ = true;
        continue;
      }
      if (in_number_) end_item();
      switch (c) {
        case kBlank:
          line_has_bytes_ = true;
          break;
        case kCarriageReturn:
          pending_cr_ = true;
          line_has_bytes_ = true;
          break;
        case kLineEnd:
          pending_cr_ = false;
          end_line();
          break;
        default:
          fail_line("invalid character " + describe_byte(b));
      }
    }
  }

  Transactions finish() {
    if (in_number_) end_item();
    // A last line without a line end counts unless it is empty.
    if (line_has_bytes_) end_line();
    out_.n_item_ids = static_cast<uint32_t>(last_seen_.size());
    // The value of every id, from the two maps, in one exact allocation.
    out_.item_values.resize(out_.n_item_ids);
    ids_.fill_values(out_.item_values);
    return std::move(out_);
  }

 private:
  [[noreturn]] void fail_line(const std::string& what) { throw BadLine{line_, what}; }

  uint32_t id_of(uint64_t v) {
    uint32_t& slot = ids_.slot(v);
    if (slot == kNoId) slot = new_id();
    return slot;
  }

  uint32_t new_id() {
    if (last_seen_.size() >= UINT32_MAX - 1) fail_line("too many distinct items");
    last_seen_.push_back(0);
    return static_cast<uint32_t>(last_seen_.size() - 1);
  }

  void end_item() {
    const uint32_t id = id_of(value_);
    // last_seen_ holds 1 + the last transaction holding the item, so a
    // repeated item in one transaction is kept once.
    if (last_seen_[id] != line_ + 1) {
      last_seen_[id] = line_ + 1;
      out_.items.push_back(id);
    }
    value_ = 0;
    in_number_ = false;
  }

  void end_line() {
    if (line_ >= UINT32_MAX - 2)
      throw FimError("Error: transactions file '" + name_ +
                     "': too many transactions");
    out_.offsets.push_back(out_.items.size());
    ++line_;
    line_has_bytes_ = false;
  }

  const std::string& name_;
  Transactions out_;
  ValueIds ids_;
  std::vector<uint32_t> last_seen_;
  uint64_t value_ = 0;
  uint32_t line_ = 0;  // index of the current line, counting from 0
  bool in_number_ = false;
  bool pending_cr_ = false;
  bool line_has_bytes_ = false;
};

// Runs `body` on a fresh parser and gives what it parsed; a malformed line
// becomes the FimError that names it.
template <class Body>
Transactions parse_with(const std::string& name, Body&& body) {
  Parser parser(name);
  try {
    body(parser);
    return parser.finish();
  } catch (const BadLine& bad) {
    throw FimError(bad_line_message(name, bad.line, bad.what));
  }
}

// Below this size no file can reach the limits on transactions and on
// distinct items (every line takes at least one byte, every item but the
// last two), so stretches parsed apart need not check them together.
constexpr uint64_t kParallelMaxBytes = UINT32_MAX - 2;

bool parse_in_parallel(uint64_t size, int threads, uint64_t min_parallel_bytes) {
  return threads > 1 && size >= min_parallel_bytes && size < kParallelMaxBytes;
}

// Parses p[0 .. n) on `threads` threads: the bytes are cut at line starts
// into one stretch per thread, each stretch parsed with its own dense ids,
// and the stretches joined in file order, their ids renumbered in order of
// first appearance in the file. The result and the error (the first bad
// line in file order) are the one-thread parser's. `owner`, if given,
// holds p and is released once the stretches are parsed.
Transactions parse_parallel(const unsigned char* p, size_t n, const std::string& name,
                            int threads, std::unique_ptr<unsigned char[]>* owner) {
  std::vector<size_t> cut{0};
  for (int s = 1; s < threads; ++s) {
    const size_t at = std::max(cut.back(), static_cast<size_t>(n * s / threads));
    const void* line_end = memchr(p + at, '\n', n - at);
    const size_t start =
        line_end ? static_cast<size_t>(static_cast<const unsigned char*>(line_end) - p) + 1 : n;
    if (start > cut.back() && start < n) cut.push_back(start);
  }
  cut.push_back(n);
  const size_t k = cut.size() - 1;

  struct Stretch {
    Transactions tr;
    std::optional<BadLine> bad;
    std::exception_ptr failure;
  };
  std::vector<Stretch> parts(k);
  auto run_on_threads = [k](const auto& work) {
    std::vector<std::jthread> helpers;
    helpers.reserve(k - 1);
    for (size_t s = 1; s < k; ++s) helpers.emplace_back(work, s);
    work(0);
  };
  run_on_threads([&](size_t s) {
    try {
      Parser parser(name);
      parser.expect_size(cut[s + 1] - cut[s]);
      parser.feed(p + cut[s], cut[s + 1] - cut[s]);
      parts[s].tr = parser.finish();
    } catch (const BadLine& bad) {
      parts[s].bad = bad;
    } catch (...) {
      parts[s].failure = std::current_exception();
    }
  });
  if (owner) owner->reset();

  // Every stretch but the last ends with a line end, so the lines before a
  // stretch are the transactions of the stretches before it.
  std::vector<uint64_t> first_line(k + 1, 0), first_item(k + 1, 0);
  for (size_t s = 0; s < k; ++s) {
    if (parts[s].bad)
      throw FimError(bad_line_message(name, first_line[s] + parts[s].bad->line,
                                      parts[s].bad->what));
    if (parts[s].failure) std::rethrow_exception(parts[s].failure);
    first_line[s + 1] = first_line[s] + parts[s].tr.n_transactions();
    first_item[s + 1] = first_item[s] + parts[s].tr.items.size();
  }

  // The ids of each stretch, in its order of first appearance, mapped to
  // the file's.
  Transactions out;
  ValueIds ids;
  std::vector<std::vector<uint32_t>> global(k);
  for (size_t s = 0; s < k; ++s) {
    for (const uint64_t v : parts[s].tr.item_values) {
      uint32_t& slot = ids.slot(v);
      if (slot == kNoId) {
        slot = static_cast<uint32_t>(out.item_values.size());
        out.item_values.push_back(v);
      }
      global[s].push_back(slot);
    }
  }
  out.n_item_ids = static_cast<uint32_t>(out.item_values.size());

  out.offsets.resize(first_line[k] + 1);
  out.items.resize(first_item[k]);
  out.offsets[first_line[k]] = first_item[k];
  run_on_threads([&](size_t s) {
    Transactions tr = std::move(parts[s].tr);
    const std::vector<uint32_t>& to = global[s];
    for (uint32_t t = 0; t < tr.n_transactions(); ++t)
      out.offsets[first_line[s] + t] = first_item[s] + tr.offsets[t];
    uint32_t* dst = out.items.data() + first_item[s];
    for (size_t i = 0; i < tr.items.size(); ++i) dst[i] = to[tr.items[i]];
  });
  return out;
}

ssize_t read_retrying(int fd, void* buf, size_t n) {
  for (;;) {
    const ssize_t got = read(fd, buf, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}

[[noreturn]] void fail_read(const std::string& path) {
  throw FimError("Error: cannot read transactions file '" + path + "': " + strerror(errno));
}

// Feeds the rest of the file to `parser`, block by block.
void stream(int fd, Parser& parser, const std::string& path) {
  std::unique_ptr<unsigned char[]> block(new unsigned char[kBlockSize]);
  for (;;) {
    const ssize_t n = read_retrying(fd, block.get(), kBlockSize);
    if (n < 0) fail_read(path);
    if (n == 0) break;
    parser.feed(block.get(), static_cast<size_t>(n));
  }
}

}  // namespace

Transactions parse_transactions(const std::string& content, const std::string& name,
                                int threads, uint64_t min_parallel_bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(content.data());
  if (parse_in_parallel(content.size(), threads, min_parallel_bytes))
    return parse_parallel(p, content.size(), name, threads, nullptr);
  return parse_with(name, [&](Parser& parser) { parser.feed(p, content.size()); });
}

Transactions read_transactions(const std::string& path, int threads,
                               uint64_t min_parallel_bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw FimError("Error: cannot open transactions file '" + path +
                   "': " + strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};

  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const uint64_t size = regular ? static_cast<uint64_t>(st.st_size) : 0;
  if (!regular || !parse_in_parallel(size, threads, min_parallel_bytes))
    return parse_with(path, [&](Parser& parser) {
      if (regular) parser.expect_size(size);
      stream(fd, parser, path);
    });

  // The whole file in memory, then parsed in stretches. A read error comes
  // after the errors of the bytes read before it, as when streaming; a
  // file that grew while read is parsed as a stream.
  std::unique_ptr<unsigned char[]> whole(new unsigned char[size]);
  size_t got = 0;
  for (;;) {
    unsigned char probe;
    const bool at_size = got == size;
    const ssize_t n = at_size ? read_retrying(fd, &probe, 1)
                              : read_retrying(fd, whole.get() + got, size - got);
    if (n < 0) {
      const int read_errno = errno;
      parse_with(path, [&](Parser& parser) { parser.feed(whole.get(), got); });
      errno = read_errno;
      fail_read(path);
    }
    if (n == 0) break;
    if (at_size)
      return parse_with(path, [&](Parser& parser) {
        parser.expect_size(size);
        parser.feed(whole.get(), got);
        parser.feed(&probe, 1);
        whole.reset();
        stream(fd, parser, path);
      });
    got += static_cast<size_t>(n);
  }
  return parse_parallel(whole.get(), got, path, threads, &whole);
}

}  // namespace fim
