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
    const unsigned char* end = p + len;
    while (p < end) {
      unsigned char cls = out_class.c[*p++];
      if (cls < 10) {
        v = v * 10 + cls;
        // The rest of the number, without the dispatch below.
        while (p < end && (cls = out_class.c[*p]) < 10) {
          v = v * 10 + cls;
          if (v > N) v = (int64_t)N + 1;
          p++;
        }
        if (v > N) v = (int64_t)N + 1;
        continue;
      }
      if (cls == SKIP) continue;
      // Separator or line end: the field is complete.
      if (i < N && v < N && !trans_in_line[v]) {
        trans_in_line[v] = 1;
        trans_buffer[i] = (int)v;
      } else {
        bad = true;
      }
      if (i <= N) i++;
      v = 0;
      if (cls == LINE_END) {
        if (bad) read_error(fn, path);
        int s = i;
        for (int k = 0; k < s; k++) trans_in_line[trans_buffer[k]] = 0;
        // The first pass sized this level; anything beyond it is not ours.
        if (frq_mined[s] || frq_cnt_tmp[s] >= frq_cnt[s]) read_error(fn, path);
        int* dst = trans_per_frq[s][frq_cnt_tmp[s]];
        memcpy(dst, trans_buffer, (size_t)s * sizeof(int));
        frq_cnt_tmp[s]++;
        i = 0;
      }
    }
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
