#include "labels.h"

#include <sys/stat.h>

#include <climits>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>

#include "block_reader.h"
#include "fail.h"
#include "tables.h"

namespace permsig {

int N = 0;
int n = 0;
unsigned char* labels = nullptr;
unsigned char* labels_perm = nullptr;
int J = 0;
int64_t seed = 0;
bool labels_swapped = false;

namespace {

constexpr unsigned char SKIP = 2;
constexpr unsigned char BAD = 3;

// The most room get_N_n takes for the labels before it has read them.
constexpr off_t kFirstRoomMax = 64 << 20;

// Byte classes of the labels file: "0" -> 0, "1" -> 1; blanks (space, tab,
// carriage return, line feed) and the separators "," and ";" are skipped;
// every other byte is refused, so that a file such as "+1 -1" is never read
// as labels it does not hold.
struct LabelClasses {
  unsigned char c[256];
  LabelClasses() {
    for (int i = 0; i < 256; i++) c[i] = BAD;
    for (unsigned char b : {' ', '\t', '\r', '\n', ',', ';'}) c[b] = SKIP;
    c[(unsigned char)'0'] = 0;
    c[(unsigned char)'1'] = 1;
  }
};
const LabelClasses label_class;

[[noreturn]] void bad_byte(const char* fn, const char* path, unsigned char byte, int64_t line) {
  char shown[8];
  if (byte > 32 && byte < 127)
    snprintf(shown, sizeof shown, "'%c'", byte);
  else
    snprintf(shown, sizeof shown, "\\x%02X", byte);
  fail_run("Error in function %s: invalid byte %s on line %lld of the labels file %s\n", fn,
           shown, (long long)line, path);
}

// Calls f(value) for every label byte of the file; f returns false to stop
// with a read error. A byte that is neither a label nor a blank or
// separator ends the process, naming its line. `fn` names the calling
// routine in the messages.
template <class F>
void scan_labels(const char* path, const char* fn, F&& f) {
  int64_t line = 1;
  read_in_blocks(path, fn, [&](unsigned char byte) {
    const unsigned char v = label_class.c[byte];
    if (v == SKIP) {
      line += byte == '\n';
      return true;
    }
    if (v == BAD) bad_byte(fn, path, byte, line);
    return f(v);
  });
}

}  // namespace

void get_N_n(const char* labels_file) {
  N = 0;
  n = 0;
  release(labels);
  // Every label is one byte of the file, so its size bounds the table (a
  // file that grows meanwhile, or a huge one, grows it as labels come).
  struct stat st;
  size_t room = stat(labels_file, &st) == 0 && st.st_size >= 0 && st.st_size < kFirstRoomMax
                    ? (size_t)st.st_size + 1
                    : (size_t)kFirstRoomMax;
  labels = alloc_table<unsigned char>(room, "get_N_n", "labels", false);
  scan_labels(labels_file, "get_N_n", [&room](unsigned char v) {
    if (N == INT_MAX) return false;  // more labels than N can count
    if ((size_t)N + 1 == room) {
      auto* grown = static_cast<unsigned char*>(realloc(labels, room * 2));
      if (!grown) alloc_error("get_N_n", "labels");
      labels = grown;
      room *= 2;
    }
    labels[N++] = v;
    n += v;
    return true;
  });
  // N + 1 bytes kept (one more than needed, so that N = 0 still has a
  // table); a shrink that fails keeps the larger table.
  if (auto* fitted = static_cast<unsigned char*>(realloc(labels, (size_t)N + 1))) labels = fitted;
}

void check_label_classes(const char* labels_file) {
  if (N == 0) {
    fail_run("Error in function main: the labels file %s holds no labels\n", labels_file);
  }
  if (n == 0 || n == N) {
    fail_run("Error in function main: all %d labels of the labels file %s are %d; both classes "
             "must occur\n",
             N, labels_file, n == 0 ? 0 : 1);
  }
}

int64_t derive_seed(int user_seed) {
  // 64-bit two's-complement product, computed unsigned to stay defined.
  uint64_t s = (uint64_t)(int64_t)user_seed * (uint64_t)31415926535LL;
  return (int64_t)(s ^ (uint64_t)271828271828LL);
}

void permutation_init(int n_perm, const char* labels_file, int user_seed) {
  get_N_n(labels_file);
  permutation_init_counted(n_perm, user_seed);
}

void permutation_init_counted(int n_perm, int user_seed) {
  J = n_perm;
  labels_perm = alloc_table<unsigned char>((size_t)N + 1, "permutation_init", "labels_perm", false);
  labels_swapped = n > N / 2;
  if (labels_swapped) {
    for (int i = 0; i < N; i++) labels[i] = (unsigned char)(1 - labels[i]);
    n = N - n;
  }
  seed = derive_seed(user_seed);
  srand((unsigned int)seed);
  randperm(labels_perm, labels, N);
}

void randperm(unsigned char* dst, const unsigned char* src, int len) {
  for (int i = 0; i < len; i++) dst[i] = src[i];
  for (int i = len - 1; i > 0; i--) {
    int m = i + 1;
    int limit = 2147483647 - (2147483647 % m);
    int r;
    do {
      r = rand();
    } while (r >= limit);
    int j = r % m;
    unsigned char tmp = dst[i];
    dst[i] = dst[j];
    dst[j] = tmp;
  }
}

void permutation_end() {
  release(labels);
  release(labels_perm);
  printf("\nRANDOM SEED USED FOR KEY GENERATION\n");
  printf("\t Seed = %u\n", (unsigned int)seed);
}

}  // namespace permsig
