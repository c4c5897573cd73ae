// Class labels: the labels file, the minority-class swap, the generator
// seed and the random label permutations.
//
// The labels file is a stream of bytes in which every "0" is a label 0 and
// every "1" a label 1; blanks (space, tab, carriage return, line feed) and
// the separators "," and ";" are skipped, and any other byte is an error
// naming its line ("Error in function <fn>: invalid byte ... on line L of
// the labels file <path>"). The k-th label belongs
// to transaction k, the k-th line of the transactions file. After
// permutation_init the positive class (label 1) is the smaller one, or the
// class coded 1 in the file when both have N/2 labels. The generator is
// seeded once, and nothing else in permsig draws from it, so one seed
// yields the same permutations on the same C library.
#pragma once

#include <cstdint>

namespace permsig {

// The labels: N labels (= transactions), n of them positive; `labels` as
// read (after the swap) and `labels_perm` the current permutation, N bytes
// each, every byte 0 or 1. labels_swapped: the file's "1" were the majority,
// so `labels` holds the complement of the file's labels.
extern int N;
extern int n;
extern unsigned char* labels;
extern unsigned char* labels_perm;
extern bool labels_swapped;

// The number of permutations, and the generator seed derived from the
// user's seed (srand receives its low 32 bits).
extern int J;
extern int64_t seed;

// The one pass over the labels file: counts the labels into N and the "1"
// labels into n, and keeps them, in order, in `labels` (N + 1 bytes, made
// here; an earlier table is released). The run uses the labels of this
// pass, so a file that changes after it changes nothing. A read error ends
// the process with status 1.
void get_N_n(const char* labels_file);

// Refuses, with status 1 and "Error in function main: ...", labels counted
// by get_N_n that are all of one class or none at all: no permutation can
// then separate anything.
void check_label_classes(const char* labels_file);

// Life of the labels: permutation_init reads them (get_N_n), swaps the
// classes if the "1" are more than N/2, seeds rand() and draws one shuffle;
// permutation_init_counted does the same with the labels get_N_n has
// read already; permutation_end releases both arrays and prints the seed
// block.
// REQUIRES: for permutation_init_counted, get_N_n has run since the last
// permutation_end.
void permutation_init(int n_perm, const char* labels_file, int user_seed);
void permutation_init_counted(int n_perm, int user_seed);
void permutation_end();

// Copies src[0..len-1] to dst and shuffles dst in place (Fisher-Yates on
// rand(), drawing again above the largest multiple of i + 1).
void randperm(unsigned char* dst, const unsigned char* src, int len);

// The generator seed of a user seed: (user_seed * 31415926535) ^
// 271828271828 in 64-bit two's-complement arithmetic.
int64_t derive_seed(int user_seed);

}  // namespace permsig
