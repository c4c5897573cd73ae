#include "miner_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "block_reader.h"
#include "fail.h"
#include "labels.h"
#include "memory_guard.h"
#include "patterns.h"
#include "tables.h"
#include "timing.h"

namespace permsig {

namespace {

// Byte classes of the miner output: digits map to their value.
constexpr unsigned char LINE_END = 10;
constexpr unsigned char SEPARATOR = 11;
constexpr unsigned char SKIP = 12;

struct OutputClasses {
  unsigned char c[256];
  OutputClasses() {
    for (int i = 0; i < 256; i++) c[i] = SKIP;
    for (int d = 0; d < 10; d++) c['0' + d] = (unsigned char)d;
    c[(unsigned char)'\n'] = LINE_END;
    c[(unsigned char)','] = SEPARATOR;
  }
};
const OutputClasses out_class;

// Buffers of a pass, process-wide so that they stay reachable when a pass
// ends the process on an error.
int* frq_cnt_tmp = nullptr;
int* trans_buffer = nullptr;
unsigned char* trans_in_line = nullptr;

// A file this large is read by several threads in the second pass.
constexpr int64_t kParallelReadBytes = 8 << 20;

// The split points the first pass chose: a line start and the number of
// lines of every support before it. Empty: one reader.
struct Chunk {
  int64_t start;
  std::vector<int> before;
};
std::vector<Chunk> chunks;
int64_t file_end = 0;

// The packed form of the own miner (fim_closed -f packed): a 16-byte
// header, then little-endian indices of `width` bytes, the top bit set on
// the last index of every line. The first pass finds the form of the file;
// width is 0 for text.
constexpr char kPackedMagic[8] = {'\x89', 'f', 'i', 'm', 't', 'i', 'd', 's'};
constexpr int64_t kPackedHeader = 16;
size_t width = 0;

// The index width of the packed form over N transactions.
size_t packed_width() { return N <= 32768 ? 2 : 4; }

// The header a packed file over N transactions begins with.
void packed_header(unsigned char* h) {
  memcpy(h, kPackedMagic, sizeof kPackedMagic);
  const uint32_t n = (uint32_t)N;
  for (int b = 0; b < 4; b++) h[8 + b] = (unsigned char)(n >> (8 * b));
  h[12] = (unsigned char)packed_width();
  h[13] = h[14] = h[15] = 0;
}

// One index of the packed form and its line-end bit.
template <size_t W>
inline uint32_t packed_index(const unsigned char* p) {
  if constexpr (W == 2)
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
  else
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
template <size_t W>
constexpr uint32_t kLineEndBit = uint32_t{1} << (8 * W - 1);

// The number of decimal digits that begin the 8 bytes of `word` (first
// byte lowest), 0 to 8; 0 also when a byte has its high bit set, so that
// the byte tests below cannot carry from one byte into the next.
inline int leading_digits(uint64_t word) {
  constexpr uint64_t ones = 0x0101010101010101ULL;
  if (word & (ones * 0x80)) return 0;
  // A byte b is a digit when its high nibble is 3 and b + 6 keeps it.
  const uint64_t high = word & (ones * 0xF0);
  const uint64_t plus6 = (word + ones * 0x06) & (ones * 0xF0);
  const uint64_t not_digit = (high ^ (ones * 0x30)) | (plus6 ^ (ones * 0x30));
  if (not_digit == 0) return 8;
  return __builtin_ctzll(not_digit) / 8;
}

// The value of the first `digits` (1 to 7) bytes of `word`, all digits:
// shifted to the top so that the rest reads as leading zeros, then pairs,
// quadruples and halves combined by multiplication.
inline int64_t digits_value(uint64_t word, int digits) {
  uint64_t v = (word << (8 * (8 - digits))) & 0x0F0F0F0F0F0F0F0FULL;
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFULL;
  v = (v * 10000 + (v >> 32)) & 0x00000000FFFFFFFFULL;
  return (int64_t)v;
}

[[noreturn]] void read_error(const char* fn, const char* path) {
  fail_run("Error in function %s while reading the file %s\n", fn, path);
}

// True when the file at `path` begins with the magic of the packed form.
bool starts_packed(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char head[sizeof kPackedMagic];
  const bool packed = pread(fd, head, sizeof head, 0) == (ssize_t)sizeof head &&
                      memcmp(head, kPackedMagic, sizeof head) == 0;
  close(fd);
  return packed;
}

// The first pass's walks over the lines, of text and of the packed form:
// they call line_end(support, offset of the next line) at every line end.
// What follows the last line end (text, or packed indices without the
// line-end bit and a part of one) is not a line.
template <class F>
void count_text_lines(const char* path, const char* fn, F&& line_end) {
  // Separators of the current line so far, capped at N so that no count
  // can wrap; a line's support is that plus one.
  int64_t commas = 0;
  int64_t offset = 0;  // of the block's first byte
  read_blocks(path, fn, [&](const unsigned char* block, size_t len) {
    const unsigned char* p = block;
    const unsigned char* end = p + len;
    while (p < end) {
      const unsigned char* nl = static_cast<const unsigned char*>(memchr(p, '\n', (size_t)(end - p)));
      const unsigned char* stop = nl ? nl : end;
      commas = std::min<int64_t>(N, commas + std::count(p, stop, (unsigned char)','));
      if (!nl) break;
      line_end((int)std::min<int64_t>((int64_t)N + 1, commas + 1), offset + (nl + 1 - block));
      commas = 0;
      p = nl + 1;
    }
    offset += (int64_t)len;
    return true;
  });
  file_end = offset;
}

template <size_t W, class F>
void count_packed_lines(const char* path, const char* fn, F&& line_end) {
  int64_t fields = 0;  // of the current line; N + 1 stands for more
  int64_t offset = 0;
  bool header_seen = false;
  read_blocks(path, fn, [&](const unsigned char* block, size_t len) {
    const unsigned char* p = block;
    // Blocks are a multiple of W long, but for the last one.
    const unsigned char* end = block + len / W * W;
    if (!header_seen) {
      unsigned char want[kPackedHeader];
      packed_header(want);
      if (len < (size_t)kPackedHeader || memcmp(block, want, sizeof want) != 0) return false;
      p += kPackedHeader;
      header_seen = true;
    }
    const int64_t n_max = N;
    for (; p < end; p += W) {
      fields++;
      if (!(packed_index<W>(p) & kLineEndBit<W>)) continue;
      line_end((int)std::min(fields, n_max + 1), offset + (p + W - block));
      fields = 0;
    }
    offset += (int64_t)len;
    return true;
  });
  if (!header_seen) read_error(fn, path);
  file_end = offset;
}

}  // namespace

void allocate_space_next_read(const char* path, int min_support, int max_support, bool packed_ok) {
  const char* fn = "allocate_space_next_read";
  // Where the second pass may split the file for its threads: line starts
  // about a reader's share of the file apart, with the counts of every
  // support before each of them.
  chunks.clear();
  struct stat st;
  const int64_t share =
      reader_threads > 1 && stat(path, &st) == 0 && st.st_size >= kParallelReadBytes
          ? st.st_size / reader_threads + 1
          : INT64_MAX;
  int64_t next_cut = share;
  auto line_end = [&](int c, int64_t line_start) {
    if (c > N || c < min_support || c > max_support || frq_mined[c] || frq_cnt[c] == INT_MAX)
      read_error(fn, path);
    frq_cnt[c]++;
    if (line_start >= next_cut) {
      chunks.push_back({line_start, std::vector<int>(frq_cnt, frq_cnt + N + 1)});
      next_cut = line_start + share;
    }
  };
  width = packed_ok && starts_packed(path) ? packed_width() : 0;
  if (width == 2)
    count_packed_lines<2>(path, fn, line_end);
  else if (width == 4)
    count_packed_lines<4>(path, fn, line_end);
  else
    count_text_lines(path, fn, line_end);
  // The levels this file brings, as the store will hold them.
  int64_t lists = 0, bytes = 0;
  int lo = -1, hi = -1;
  for (int s = 0; s <= N; s++) {
    if (frq_cnt[s] == 0 || frq_mined[s]) continue;
    if (lo < 0) lo = s;
    hi = s;
    lists += frq_cnt[s];
    bytes += level_bytes(s, frq_cnt[s]);
  }
  if (lists > 0) check_store_memory(fn, lo, hi, lists, bytes);
  store_bytes += bytes;
  for (int s = 0; s <= N; s++) {
    if (frq_cnt[s] == 0 || frq_mined[s]) continue;
    int cnt = frq_cnt[s];
    int** lists = alloc_row<int*>((size_t)cnt, fn, "trans_per_frq", s, false);
    trans_per_frq[s] = lists;
    // At least one int, so that support 0 still owns a block.
    size_t block_len = (size_t)((int64_t)cnt * (int64_t)s);
    int* block = alloc_row<int>(block_len > 0 ? block_len : 1, fn, "trans_per_frq", s, false, "[0]");
    for (int k = 0; k < cnt; k++) lists[k] = block + (int64_t)k * s;
  }
}

namespace {

// The second pass's steps, on the state of a parser kept in locals: field f
// of the current line is index v (n_max is N); a repeated index, one not
// below N or a field beyond N marks the line bad. The fields array holds
// up to N of them, `seen` marks the indices of the line.
inline void take_field(int64_t v, int64_t n_max, int* buf, unsigned char* mark, int& f, bool& bad) {
  if (f < n_max && v < n_max && !mark[v]) {
    mark[v] = 1;
    buf[f] = (int)v;
  } else {
    bad = true;
  }
  if (f <= n_max) f++;
}

// The line of f fields ends: a bad line is refused here, else it goes to
// the next list of its support.
inline void end_line(const char* fn, const char* path, int* next, const int* buf, unsigned char* mark, int& f,
                     bool bad) {
  if (bad) read_error(fn, path);
  const int s = f;
  for (int k = 0; k < s; k++) mark[buf[k]] = 0;
  // The first pass sized this level; anything beyond it is not ours.
  if (frq_mined[s] || next[s] >= frq_cnt[s]) read_error(fn, path);
  memcpy(trans_per_frq[s][next[s]], buf, (size_t)s * sizeof(int));
  next[s]++;
  f = 0;
}

// The second pass over one stretch of the file that starts at a line
// start: copies every line into the next list of its support, the lists
// counted by `next`. The state of a line carries over from one block to
// the next; text after the last line end of the stretch is not a line.
struct LineParser {
  const char* fn;
  const char* path;
  int* next;             // per support: the next list to fill
  int* buffer;           // the fields of the current line
  unsigned char* seen;   // the transactions of the current line
  int fields = 0;        // of the current line, capped at N + 1
  int64_t value = 0;     // saturates past N, so no overflow can hide a bad index
  bool broken = false;   // the current line breaks the rules

  void feed(const unsigned char* p, size_t len) {
    // The state in locals for the block: stores through the int pointers
    // could otherwise alias N and the state.
    const int64_t n_max = N;
    int* const buf = buffer;
    unsigned char* const mark = seen;
    int f = fields;
    int64_t v = value;
    bool bad = broken;
    const unsigned char* end = p + len;
    while (p < end) {
      // A number of up to 7 digits that starts a field, read 8 bytes at a
      // time; anything else (a longer number, other bytes, the block's
      // last bytes) goes through the byte loop below, which takes over the
      // partial value.
      if (v == 0 && end - p >= 8) {
        uint64_t word;
        memcpy(&word, p, 8);
        const int digits = leading_digits(word);
        if (digits > 0 && digits < 8) {
          v = std::min(digits_value(word, digits), n_max + 1);
          p += digits;
        }
      }
      unsigned char cls = out_class.c[*p++];
      if (cls < 10) {
        v = v * 10 + cls;
        // The rest of the number, without the dispatch below.
        while (p < end && (cls = out_class.c[*p]) < 10) {
          v = std::min(v * 10 + cls, n_max + 1);
          p++;
        }
        v = std::min(v, n_max + 1);
        continue;
      }
      if (cls == SKIP) continue;
      // Separator or line end: the field is complete.
      take_field(v, n_max, buf, mark, f, bad);
      v = 0;
      if (cls == LINE_END) end_line(fn, path, next, buf, mark, f, bad);
    }
    fields = f;
    value = v;
    broken = bad;
  }
};

// The same for the packed form, W bytes an index. Every block but the
// last of a stretch is a multiple of W long and starts at an index; bytes
// after the last whole index are not one. The file's first block begins
// with the header, which must still be the one the first pass read.
template <size_t W>
struct PackedParser {
  const char* fn;
  const char* path;
  int* next;
  int* buffer;
  unsigned char* seen;
  bool header = false;  // the next block begins with the header
  int fields = 0;
  bool broken = false;

  void feed(const unsigned char* p, size_t len) {
    const unsigned char* end = p + len / W * W;
    if (header) {
      unsigned char want[kPackedHeader];
      packed_header(want);
      if (len < (size_t)kPackedHeader || memcmp(p, want, sizeof want) != 0) read_error(fn, path);
      p += kPackedHeader;
      header = false;
    }
    const int64_t n_max = N;
    int* const buf = buffer;
    unsigned char* const mark = seen;
    int f = fields;
    bool bad = broken;
    for (; p < end; p += W) {
      const uint32_t word = packed_index<W>(p);
      take_field(word & (kLineEndBit<W> - 1), n_max, buf, mark, f, bad);
      if (word & kLineEndBit<W>) end_line(fn, path, next, buf, mark, f, bad);
    }
    fields = f;
    broken = bad;
  }
};

// Reads the blocks handed to `feed` with the parser of the file's form.
template <class Blocks>
void parse_blocks(const char* fn, const char* path, int* next, int* buffer, unsigned char* seen,
                  bool from_start, Blocks&& blocks) {
  if (width == 2) {
    PackedParser<2> parser{fn, path, next, buffer, seen, from_start};
    blocks([&](const unsigned char* p, size_t len) { parser.feed(p, len); });
  } else if (width == 4) {
    PackedParser<4> parser{fn, path, next, buffer, seen, from_start};
    blocks([&](const unsigned char* p, size_t len) { parser.feed(p, len); });
  } else {
    LineParser parser{fn, path, next, buffer, seen};
    blocks([&](const unsigned char* p, size_t len) { parser.feed(p, len); });
  }
}

// One reader thread's stretch [begin, end) of the file, read with pread in
// blocks of its own; `next` starts at the counts before `begin`.
void read_stretch(const char* fn, const char* path, int64_t begin, int64_t end, int* next,
                  double* cpu) {
  const double t0 = measureThreadTime();
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    fail_run("Error in function %s when opening file %s\n", fn, path);
  }
  std::vector<int> buffer((size_t)N + 1);
  std::vector<unsigned char> seen((size_t)N + 1, 0);
  std::vector<unsigned char> block(READ_BUF_SIZE);
  parse_blocks(fn, path, next, buffer.data(), seen.data(), begin == 0, [&](auto&& feed) {
    for (int64_t at = begin; at < end;) {
      const size_t want = (size_t)std::min<int64_t>((int64_t)READ_BUF_SIZE, end - at);
      const ssize_t got = pread(fd, block.data(), want, (off_t)at);
      if (got != (ssize_t)want) read_error(fn, path);
      feed(block.data(), want);
      at += (int64_t)want;
    }
  });
  close(fd);
  *cpu = measureThreadTime() - t0;
}

}  // namespace

int reader_threads = 1;
double reader_cpu_seconds = 0;

void load_transactions(const char* path) {
  const char* fn = "load_transactions";
  frq_cnt_tmp = alloc_table<int>((size_t)N + 1, fn, "frq_cnt_tmp", true);
  if (chunks.empty()) {
    trans_buffer = alloc_table<int>((size_t)N + 1, fn, "trans_buffer", false);
    // Marks the transactions of the current line, to refuse a repeated one.
    trans_in_line = alloc_table<unsigned char>((size_t)N + 1, fn, "trans_in_line", true);
    parse_blocks(fn, path, frq_cnt_tmp, trans_buffer, trans_in_line, true, [&](auto&& feed) {
      read_blocks(path, fn, [&](const unsigned char* p, size_t len) {
        feed(p, len);
        return true;
      });
    });
  } else {
    // Stretch 0 runs from the start to the first split point, stretch c
    // from split point c - 1 to c, the last one to the end of the file;
    // each fills its lists from the counts of the lines before it, and must
    // fill exactly those up to the next split point.
    const size_t n = chunks.size() + 1;
    std::vector<std::vector<int>> next(n);
    next[0].assign((size_t)N + 1, 0);
    for (size_t c = 1; c < n; c++) next[c] = chunks[c - 1].before;
    std::vector<std::thread> readers;
    std::vector<double> cpu(n, 0.0);
    for (size_t c = 0; c < n; c++) {
      const int64_t begin = c == 0 ? 0 : chunks[c - 1].start;
      const int64_t end = c + 1 < n ? chunks[c].start : file_end;
      readers.emplace_back(read_stretch, fn, path, begin, end, next[c].data(), &cpu[c]);
    }
    for (std::thread& t : readers) t.join();
    for (double t : cpu) reader_cpu_seconds += t;
    for (size_t c = 0; c + 1 < n; c++)
      for (int s = 0; s <= N; s++)
        if (!frq_mined[s] && next[c][(size_t)s] != chunks[c].before[(size_t)s]) read_error(fn, path);
    for (int s = 0; s <= N; s++) frq_cnt_tmp[s] = next[n - 1][(size_t)s];
    chunks.clear();
  }
  // Every list the first pass sized must have been filled: a file that lost
  // lines between the passes (another run writing the same temporary file)
  // would leave lists of uninitialised indices.
  for (int s = 0; s <= N; s++)
    if (!frq_mined[s] && frq_cnt_tmp[s] != frq_cnt[s]) read_error(fn, path);
  release(frq_cnt_tmp);
  release(trans_buffer);
  release(trans_in_line);
}

}  // namespace permsig
