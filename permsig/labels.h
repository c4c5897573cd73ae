// Class labels, the minority-class swap, the generator seed and the
// random label permutations.
#pragma once

#include <cstdint>

extern int N;                  // number of labels = number of transactions
extern int n;                  // number of positive labels (minority class)
extern unsigned char* labels;  // labels as read (1 = minority class)
extern unsigned char* labels_perm;  // labels of the current permutation
extern int J;                  // number of permutations
extern int64_t seed;           // generator seed derived from the user's seed
extern bool labels_swapped;    // the file's "1" were the majority: labels
                               // holds the complement of the file's labels

// Counts the labels of the file into N and the "1" labels into n.
void get_N_n(const char* labels_file);
// Stores the labels of the file into `labels` (which holds N bytes).
void read_labels_file(const char* labels_file);
// Whole set-up: reads the labels, swaps the classes if needed, seeds rand().
void permutation_init(int n_perm, const char* labels_file, int user_seed);
// Copies src[0..len-1] to dst and shuffles dst (Fisher-Yates on rand()).
void randperm(unsigned char* dst, const unsigned char* src, int len);
// Releases the label arrays and prints the seed block.
void permutation_end();

// The generator seed derived from a user seed.
int64_t derive_seed(int user_seed);
