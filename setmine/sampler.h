// The sample: transactions drawn uniformly at random with replacement.
//
// The draws come from std::mt19937_64 seeded with the given seed; the index
// of a draw is the high 64 bits of the 128-bit product of the generator's
// raw output with the number of transactions. No standard distribution is
// involved (their results differ between libraries), so the same seed gives
// the same sample on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transaction_reader.h"

namespace setmine {

// The indices of `size` transactions out of `n`, in drawing order.
// REQUIRES: n >= 1.
std::vector<uint32_t> draw_indices(uint32_t n, uint32_t size, uint64_t seed);

// The transactions of `from` at `indices`, in that order, as a transactions
// set of its own (same dense item ids and values).
fim::Transactions take_transactions(const fim::Transactions& from,
                                    const std::vector<uint32_t>& indices);

// Writes `sample` to `path` in the transactions format: one transaction per
// line, its item values separated by single spaces, in the order in which
// they were read. Throws FimError if the file cannot be created or written,
// or if it would replace an input (outfile::add_input). The file is one of
// the run's files (output_file.h): it stays only if the run succeeds, so a
// short sample never passes for a whole one.
void write_transactions(const fim::Transactions& sample, const std::string& path);

}  // namespace setmine
