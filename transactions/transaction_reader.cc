#include "transaction_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <unordered_map>

#include "errors.h"

namespace fim {

namespace {

constexpr size_t kBlockSize = 1 << 20;

// Item values below this bound are mapped through a flat table that grows on
// demand; larger ones go through a hash map.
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
    for (uint64_t v = 0; v < direct_.size(); ++v)
      if (direct_[v] != kNoId) out_.item_values[direct_[v]] = v;
    for (const auto& [v, id] : large_) out_.item_values[id] = v;
    return std::move(out_);
  }

 private:
  [[noreturn]] void fail_line(const std::string& what) {
    throw FimError("Error: transactions file '" + name_ + "', line " +
                   std::to_string(line_ + 1) + ": " + what);
  }

  uint32_t id_of(uint64_t v) {
    if (v < kDirectLimit) {
      if (v >= direct_.size()) {
        size_t size = direct_.empty() ? 1024 : direct_.size();
        while (size <= v) size *= 2;
        direct_.resize(size, kNoId);
      }
      uint32_t& slot = direct_[v];
      if (slot == kNoId) slot = new_id();
      return slot;
    }
    auto it = large_.find(v);
    if (it != large_.end()) return it->second;
    const uint32_t id = new_id();
    large_.emplace(v, id);
    return id;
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
  std::vector<uint32_t> direct_;
  std::unordered_map<uint64_t, uint32_t> large_;
  std::vector<uint32_t> last_seen_;
  uint64_t value_ = 0;
  uint32_t line_ = 0;  // index of the current line, counting from 0
  bool in_number_ = false;
  bool pending_cr_ = false;
  bool line_has_bytes_ = false;
};

}  // namespace

Transactions parse_transactions(const std::string& content,
                                const std::string& name) {
  Parser parser(name);
  parser.feed(reinterpret_cast<const unsigned char*>(content.data()),
              content.size());
  return parser.finish();
}

Transactions read_transactions(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw FimError("Error: cannot open transactions file '" + path +
                   "': " + strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};

  Parser parser(path);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    parser.expect_size(static_cast<uint64_t>(st.st_size));
  std::unique_ptr<unsigned char[]> block(new unsigned char[kBlockSize]);
  for (;;) {
    const ssize_t n = read(fd, block.get(), kBlockSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FimError("Error: cannot read transactions file '" + path +
                     "': " + strerror(errno));
    }
    if (n == 0) break;
    parser.feed(block.get(), static_cast<size_t>(n));
  }
  return parser.finish();
}

}  // namespace fim
