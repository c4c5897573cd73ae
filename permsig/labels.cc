#include "labels.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "block_reader.h"
#include "tables.h"

int N = 0;
int n = 0;
unsigned char* labels = nullptr;
unsigned char* labels_perm = nullptr;
int J = 0;
int64_t seed = 0;
bool labels_swapped = false;

namespace {

constexpr unsigned char SKIP = 2;

// Byte classes of the labels file: "0" -> 0, "1" -> 1, anything else skipped.
struct LabelClasses {
  unsigned char c[256];
  LabelClasses() {
    for (int i = 0; i < 256; i++) c[i] = SKIP;
    c[(unsigned char)'0'] = 0;
    c[(unsigned char)'1'] = 1;
  }
};
const LabelClasses label_class;

// Calls f(value) for every label byte of the file; f returns false to stop
// with a read error. `fn` names the calling routine in the messages.
template <class F>
void scan_labels(const char* path, const char* fn, F&& f) {
  read_in_blocks(path, fn, [&](unsigned char byte) {
    const unsigned char v = label_class.c[byte];
    return v == SKIP || f(v);
  });
}

}  // namespace

void get_N_n(const char* labels_file) {
  N = 0;
  n = 0;
  scan_labels(labels_file, "get_N_n", [](unsigned char v) {
    if (N == INT_MAX) return false;  // more labels than N can count
    N++;
    n += v;
    return true;
  });
}

void read_labels_file(const char* labels_file) {
  int pos = 0;
  // Never writes past the N labels counted by get_N_n; a file that changed
  // in between is a read error.
  scan_labels(labels_file, "read_labels_file", [&pos](unsigned char v) {
    if (pos >= N) return false;
    labels[pos++] = v;
    return true;
  });
  if (pos != N) {
    fprintf(stderr, "Error in function read_labels_file while reading the file %s\n",
            labels_file);
    exit(1);
  }
}

int64_t derive_seed(int user_seed) {
  // 64-bit two's-complement product, computed unsigned to stay defined.
  uint64_t s = (uint64_t)(int64_t)user_seed * (uint64_t)31415926535LL;
  return (int64_t)(s ^ (uint64_t)271828271828LL);
}

void permutation_init(int n_perm, const char* labels_file, int user_seed) {
  get_N_n(labels_file);
  J = n_perm;
  // One byte more than needed so that N = 0 still gets a valid pointer.
  labels = alloc_table<unsigned char>((size_t)N + 1, "permutation_init", "labels", false);
  labels_perm = alloc_table<unsigned char>((size_t)N + 1, "permutation_init", "labels_perm", false);
  read_labels_file(labels_file);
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
