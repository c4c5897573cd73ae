#include "miner_output.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "block_reader.h"
#include "labels.h"
#include "memory_guard.h"
#include "patterns.h"
#include "tables.h"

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
  fprintf(stderr, "Error in function %s while reading the file %s\n", fn, path);
  exit(1);
}

}  // namespace

void allocate_space_next_read(const char* path, int min_support, int max_support) {
  const char* fn = "allocate_space_next_read";
  // Separators of the current line so far, capped at N so that no count
  // can wrap; a line's support is that plus one. Text after the last line
  // end is not a line and is never checked.
  int64_t commas = 0;
  read_blocks(path, fn, [&](const unsigned char* p, size_t len) {
    const unsigned char* end = p + len;
    while (p < end) {
      const unsigned char* nl = static_cast<const unsigned char*>(memchr(p, '\n', (size_t)(end - p)));
      const unsigned char* stop = nl ? nl : end;
      commas = std::min<int64_t>(N, commas + std::count(p, stop, (unsigned char)','));
      if (!nl) break;
      const int c = (int)std::min<int64_t>((int64_t)N + 1, commas + 1);
      if (c > N || c < min_support || c > max_support || frq_mined[c] || frq_cnt[c] == INT_MAX)
        read_error(fn, path);
      frq_cnt[c]++;
      commas = 0;
      p = nl + 1;
    }
    return true;
  });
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

void load_transactions(const char* path) {
  const char* fn = "load_transactions";
  frq_cnt_tmp = alloc_table<int>((size_t)N + 1, fn, "frq_cnt_tmp", true);
  trans_buffer = alloc_table<int>((size_t)N + 1, fn, "trans_buffer", false);
  // Marks the transactions of the current line, to refuse a repeated one.
  trans_in_line = alloc_table<unsigned char>((size_t)N + 1, fn, "trans_in_line", true);
  int i = 0;        // fields of the current line, capped at N + 1
  int64_t v = 0;    // saturates past N, so no overflow can hide a bad index
  bool bad = false; // the current line breaks the rules
  // A bad line is refused at its line end: text after the last line end is
  // not a line and is ignored.
  read_blocks(path, fn, [&](const unsigned char* p, size_t len) {
    // The state in locals for the block: stores through the int pointers
    // below could otherwise alias N and the state.
    const int64_t n_max = N;
    int* const buffer = trans_buffer;
    unsigned char* const seen = trans_in_line;
    int fields = i;
    int64_t value = v;
    bool broken = bad;
    const unsigned char* end = p + len;
    while (p < end) {
      // A number of up to 7 digits that starts a field, read 8 bytes at a
      // time; anything else (a longer number, other bytes, the block's
      // last bytes) goes through the byte loop below, which takes over the
      // partial value.
      unsigned char cls;
      if (value == 0 && end - p >= 8) {
        uint64_t word;
        memcpy(&word, p, 8);
        const int digits = leading_digits(word);
        if (digits > 0 && digits < 8) {
          value = std::min(digits_value(word, digits), n_max + 1);
          p += digits;
        }
      }
      cls = out_class.c[*p++];
      if (cls < 10) {
        value = value * 10 + cls;
        // The rest of the number, without the dispatch below.
        while (p < end && (cls = out_class.c[*p]) < 10) {
          value = std::min(value * 10 + cls, n_max + 1);
          p++;
        }
        value = std::min(value, n_max + 1);
        continue;
      }
      if (cls == SKIP) continue;
      // Separator or line end: the field is complete.
      if (fields < n_max && value < n_max && !seen[value]) {
        seen[value] = 1;
        buffer[fields] = (int)value;
      } else {
        broken = true;
      }
      if (fields <= n_max) fields++;
      value = 0;
      if (cls == LINE_END) {
        if (broken) read_error(fn, path);
        const int s = fields;
        for (int k = 0; k < s; k++) seen[buffer[k]] = 0;
        // The first pass sized this level; anything beyond it is not ours.
        if (frq_mined[s] || frq_cnt_tmp[s] >= frq_cnt[s]) read_error(fn, path);
        int* dst = trans_per_frq[s][frq_cnt_tmp[s]];
        memcpy(dst, buffer, (size_t)s * sizeof(int));
        frq_cnt_tmp[s]++;
        fields = 0;
      }
    }
    i = fields;
    v = value;
    bad = broken;
    return true;
  });
  // Every list the first pass sized must have been filled: a file that lost
  // lines between the passes (another run writing the same temporary file)
  // would leave lists of uninitialised indices.
  for (int s = 0; s <= N; s++)
    if (!frq_mined[s] && frq_cnt_tmp[s] != frq_cnt[s]) read_error(fn, path);
  release(frq_cnt_tmp);
  release(trans_buffer);
  release(trans_in_line);
}
