#include "significant.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "block_reader.h"
#include "closure.h"
#include "fail.h"
#include "fisher.h"
#include "labels.h"
#include "miner.h"
#include "output.h"
#include "tables.h"
#include "wy.h"

namespace permsig {

int64_t n_significant = 0;

namespace {

// The table file: its path as given and its descriptor until it is closed.
// The file is one of the run's files (output_file.h), removed unless the
// run succeeds.
const char* table_path = nullptr;
int table_fd = -1;

// Significant rows and their items, grown as they are found; the items of
// the line being read; per transaction, the number of the last line that
// named it (0: none), to refuse a repeated index. Process-wide so that they
// stay reachable when a failure ends the process.
SignificantRow* rows = nullptr;
size_t n_rows = 0, cap_rows = 0;
uint64_t* pool = nullptr;
size_t n_pool = 0, cap_pool = 0;
uint64_t* line_items = nullptr;
size_t n_line_items = 0, cap_line_items = 0;
uint32_t* tid_seen = nullptr;
unsigned char* qualifying = nullptr;  // per support: its rows are read
int* line_tids = nullptr;             // the indices of the line being read
std::vector<uint64_t> closure_buf;    // the items of the line being kept

// Makes room for `more` entries after the first `len` of `table`.
template <class T>
void reserve(T*& table, size_t len, size_t& cap, size_t more, const char* fn, const char* array) {
  if (len + more <= cap) return;
  size_t c = cap ? cap : 64;
  while (c < len + more) c *= 2;
  T* grown = (T*)realloc(table, c * sizeof(T));
  if (!grown) alloc_error(fn, array);
  table = grown;
  cap = c;
}

// Smallest p-value that fisher_pval can return at support x: psi[x], or
// half of it where psi_init doubled it.
double min_attainable_pval(int x) {
  bool doubled = false;
  if (N % 2 == 0) doubled = n == N / 2 ? (x >= 1 && x <= N - 1) : x == N / 2;
  return doubled ? psi[x] / 2 : psi[x];
}

// Reads the miner's `-f both` output over supports [lo, hi], keeping every
// row of a qualifying support whose p-value is at most t.
void read_significant(const char* path, int lo, int hi, double t) {
  const char* fn = "read_significant";
  tid_seen = alloc_table<uint32_t>((size_t)N + 1, fn, "tid_seen", true);
  enum State { LINE_START, AFTER_ITEM, ITEM, SUPPORT_START, SUPPORT, TAB, TIDS_START, TID_START, TID };
  State state = LINE_START;
  uint64_t item = 0;
  int64_t support = 0, tid = 0;
  int n_tids = 0, a = 0;
  uint32_t line_no = 1;
  // A line is complete: check it, and keep it if it is significant.
  auto end_line = [&]() {
    if (n_tids != support || support < lo || support > hi) return false;
    int x = (int)support;
    if (qualifying[x]) {
      double p = fisher_pval_cached(a, x);
      if (p <= t) {
        reserve(rows, n_rows, cap_rows, 1, fn, "significant_rows");
        reserve(pool, n_pool, cap_pool, n_line_items, fn, "significant_items");
        if (n_line_items) memcpy(pool + n_pool, line_items, n_line_items * sizeof(uint64_t));
        rows[n_rows++] = {p, x, labels_swapped ? x - a : a, n_pool, n_line_items};
        n_pool += n_line_items;
      }
    }
    n_line_items = 0;
    n_tids = 0;
    a = 0;
    if (++line_no == 0) {  // wrapped: forget every earlier line
      memset(tid_seen, 0, ((size_t)N + 1) * sizeof(uint32_t));
      line_no = 1;
    }
    state = LINE_START;
    return true;
  };
  auto end_tid = [&]() {
    if (tid_seen[tid] == line_no) return false;
    tid_seen[tid] = line_no;
    a += labels[tid];
    n_tids++;
    return true;
  };
  read_in_blocks(path, fn, [&](unsigned char c) {
    bool digit = c >= '0' && c <= '9';
    unsigned d = c - '0';
    switch (state) {
      case LINE_START:
      case AFTER_ITEM:
        if (c == '(') {
          state = SUPPORT_START;
          return true;
        }
        if (!digit) return false;
        item = d;
        state = ITEM;
        return true;
      case ITEM:
        if (digit) {
          if (item > (UINT64_MAX - d) / 10) return false;
          item = item * 10 + d;
          return true;
        }
        if (c != ' ') return false;
        if (n_line_items > 0 && line_items[n_line_items - 1] >= item) return false;
        reserve(line_items, n_line_items, cap_line_items, 1, fn, "line_items");
        line_items[n_line_items++] = item;
        state = AFTER_ITEM;
        return true;
      case SUPPORT_START:
        if (!digit) return false;
        support = d;
        state = SUPPORT;
        return true;
      case SUPPORT:
        if (digit) {
          support = support * 10 + d;
          return support <= N;
        }
        if (c != ')') return false;
        state = TAB;
        return true;
      case TAB:
        if (c != '\t') return false;
        state = TIDS_START;
        return true;
      case TIDS_START:
        if (c == '\n') return end_line();
        [[fallthrough]];
      case TID_START:
        if (!digit) return false;
        tid = d;
        state = TID;
        return tid < N;
      case TID:
        if (digit) {
          tid = tid * 10 + d;
          return tid < N;
        }
        if (c == ',') {
          state = TID_START;
          return end_tid();
        }
        if (c != '\n') return false;
        return end_tid() && end_line();
    }
    return false;
  });
  // A last line without its line end is a truncated output.
  if (state != LINE_START) {
    fail_run("Error in function %s while reading the file %s\n", fn, path);
  }
  release(tid_seen);
  release(line_items);
  n_line_items = cap_line_items = 0;
}

// Keeps the line of support x with the indices line_tids[0 .. x) when its
// p-value is at most t, with the items its transactions have in common.
void keep_if_significant(int x, double t, const char* fn) {
  int a = 0;
  for (int k = 0; k < x; k++) a += labels[line_tids[k]];
  const double p = fisher_pval_cached(a, x);
  if (p > t) return;
  std::vector<uint64_t>& items = closure_buf;
  closure_items(line_tids, x, &items);
  reserve(rows, n_rows, cap_rows, 1, fn, "significant_rows");
  reserve(pool, n_pool, cap_pool, items.size(), fn, "significant_items");
  if (!items.empty()) memcpy(pool + n_pool, items.data(), items.size() * sizeof(uint64_t));
  rows[n_rows++] = {p, x, labels_swapped ? x - a : a, n_pool, items.size()};
  n_pool += items.size();
}

// Reads the output of a miner that writes transaction lists only, over
// supports [lo, hi], by the rules of the pattern store's reader
// (miner_output.h), keeping every row of a qualifying support whose
// p-value is at most t; its items come from the transactions file
// (closure.h).
void read_significant_tids(const char* path, int lo, int hi, double t) {
  const char* fn = "read_significant";
  tid_seen = alloc_table<uint32_t>((size_t)N + 1, fn, "tid_seen", true);
  line_tids = alloc_table<int>((size_t)N, fn, "line_tids", false);
  int n_fields = 0;
  int64_t value = 0;
  bool broken = false;  // more than N fields, an index not below N or repeated
  uint32_t line_no = 1;
  auto end_field = [&]() {
    if (n_fields >= N || value >= N || tid_seen[value] == line_no) {
      broken = true;
    } else {
      tid_seen[value] = line_no;
      line_tids[n_fields++] = (int)value;
    }
    value = 0;
  };
  read_in_blocks(path, fn, [&](unsigned char c) {
    if (c >= '0' && c <= '9') {
      if (value < N) value = value * 10 + (c - '0');
      return true;
    }
    if (c == ',') {
      if (!broken) end_field();
      return true;
    }
    if (c != '\n') return true;  // skipped
    if (!broken) end_field();
    if (broken || n_fields < lo || n_fields > hi) return false;
    if (qualifying[n_fields]) keep_if_significant(n_fields, t, fn);
    n_fields = 0;
    if (++line_no == 0) {  // wrapped: forget every earlier line
      memset(tid_seen, 0, ((size_t)N + 1) * sizeof(uint32_t));
      line_no = 1;
    }
    return true;
  });
  // Text after the last line end is not a line.
  release(tid_seen);
  release(line_tids);
  std::vector<uint64_t>().swap(closure_buf);
}

[[noreturn]] void write_error() {
  fail_run("Error in function write_significant while writing the file %s\n", table_path);
}

// The number of "1" labels in the labels file.
int64_t ones_in_file() { return labels_swapped ? N - n : n; }

// More "1" labels among the row's transactions than chance expects
// (label1 > support * ones / N, in whole numbers).
bool enriched(const SignificantRow& row) {
  return (int64_t)row.label1 * N > (int64_t)row.support * ones_in_file();
}

// log10 of every row's p-value, computed once per (support, cell count):
// the rows are visited grouped by it, through an index table (its
// allocation failing ends the run as every other does). Kept as the table
// prints it (six decimals), so that the rows order as the table reads:
// tables of equal p-value whose logarithms differ in the last bits only (a
// table and its mirror, supports x and N - x) tie and go by support.
void compute_log10_pvalues() {
  if (n_rows == 0) return;
  size_t* order = alloc_table<size_t>(n_rows, "list_significant", "log10_order", false);
  for (size_t r = 0; r < n_rows; r++) order[r] = r;
  std::sort(order, order + n_rows, [](size_t i, size_t j) {
    return rows[i].support != rows[j].support ? rows[i].support < rows[j].support
                                              : rows[i].label1 < rows[j].label1;
  });
  char text[64];
  for (size_t k = 0; k < n_rows; k++) {
    SignificantRow& row = rows[order[k]];
    const SignificantRow* prev = k > 0 ? &rows[order[k - 1]] : nullptr;
    if (prev && prev->support == row.support && prev->label1 == row.label1) {
      row.log10_p = prev->log10_p;
      continue;
    }
    const int a = labels_swapped ? row.support - row.label1 : row.label1;
    snprintf(text, sizeof text, "%.6f", log10_fisher_pval(a, row.support));
    row.log10_p = strtod(text, nullptr);
  }
  release(order);
}

// Writes the table file through one buffer; every failed write or close
// ends the run.
void write_significant() {
  std::optional<velora::OutputBuffer> buffer;
  try {
    buffer.emplace(table_fd);
  } catch (const std::bad_alloc&) {
    alloc_error("write_significant", "out_buf");
  }
  velora::OutputBuffer& out = *buffer;
  const auto put = [&out](const char* s, size_t len) {
    if (!out.put(std::string_view(s, len))) write_error();
  };
  static const char header[] =
      "items\tsupport\tlabel1\texpected_label1\tp_value\tlog10_p_value\tadjusted_p_value\t"
      "enriched_label\n";
  put(header, sizeof header - 1);
  char num[192];
  for (size_t r = 0; r < n_rows; r++) {
    const SignificantRow& row = rows[r];
    for (size_t k = 0; k < row.n_items; k++) {
      int len = snprintf(num, sizeof num, k ? " %llu" : "%llu",
                         (unsigned long long)pool[row.first + k]);
      put(num, (size_t)len);
    }
    int len = snprintf(num, sizeof num, "\t%d\t%d\t%g\t%e\t%.6f\t%e\t%d\n", row.support,
                       row.label1, (double)((int64_t)row.support * ones_in_file()) / N,
                       row.p_value, row.log10_p, adjusted_pvalue(min_pval, J, row.p_value),
                       enriched(row) ? 1 : 0);
    put(num, (size_t)len);
  }
  if (!out.flush()) write_error();
  int fd = table_fd;
  table_fd = -1;
  if (close(fd) != 0) write_error();
}

}  // namespace

bool row_before(const SignificantRow& r, const SignificantRow& s, const uint64_t* items) {
  if (r.p_value != s.p_value) return r.p_value < s.p_value;
  // Below the smallest double the logarithms still rank.
  if (r.p_value == 0 && r.log10_p != s.log10_p) return r.log10_p < s.log10_p;
  if (r.support != s.support) return r.support > s.support;
  return std::lexicographical_compare(items + r.first, items + r.first + r.n_items,
                                      items + s.first, items + s.first + s.n_items);
}

void significant_init(const char* path, int fd) {
  table_path = path;
  table_fd = fd;
}

void list_significant(double threshold) {
  const char* fn = "list_significant";
  n_rows = 0;
  n_pool = 0;
  if (J >= 1 && threshold != 0 && N >= 1) {
    qualifying = alloc_table<unsigned char>((size_t)N + 1, fn, "qualifying", true);
    // psi and fisher_pval round differently: the margin keeps a support
    // whose smallest p-value equals t from being left out.
    int lo = N + 1, hi = -1;
    for (int x = 0; x <= N; x++) {
      if (min_attainable_pval(x) <= threshold * (1 + 1e-9)) {
        qualifying[x] = 1;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
    }
    if (lo <= hi && own_miner()) {
      run_miner(fn, lo, hi, {"-f", "both"});
      read_significant(tmp_filename_lcm, lo, hi, threshold);
    } else if (lo <= hi) {
      // Another miner writes the transaction lists alone.
      run_miner(fn, lo, hi);
      load_closure_transactions(fn, trans_database_filename, N);
      read_significant_tids(tmp_filename_lcm, lo, hi, threshold);
      release_closure_transactions();
    }
    if (lo <= hi) {
      remove_miner_output();
      compute_log10_pvalues();
      std::sort(rows, rows + n_rows, [](const SignificantRow& r, const SignificantRow& s) {
        return row_before(r, s, pool);
      });
    }
    release(qualifying);
  }
  n_significant = (int64_t)n_rows;
  write_significant();
}

std::vector<ItemsetPoint> significant_points() {
  std::vector<ItemsetPoint> points(n_rows);
  for (size_t r = 0; r < n_rows; r++) points[r] = {rows[r].support, rows[r].log10_p, enriched(rows[r])};
  return points;
}

void significant_report() {
  printf("\t Significant itemsets: %lld (written to %s)\n", (long long)n_significant, table_path);
}

void significant_end() {
  release(rows);
  release(pool);
  n_rows = cap_rows = n_pool = cap_pool = 0;
}

}  // namespace permsig
