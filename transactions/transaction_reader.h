// Reader of the transactions file.
//
// Format: one transaction per line; line k (counting from 0) is transaction
// k. Items are non-negative decimal integers separated by blanks (spaces,
// tabs; a carriage return directly before the line end, or at the very end
// of the file, counts as a blank). An empty line is an empty transaction. A
// last line without a line end counts unless it is empty. An item repeated
// in one transaction counts once. Any other byte is an error naming the line.
//
// With one thread the reader streams the file in fixed-size blocks and maps every distinct
// item value to a dense id (0, 1, ... in order of first appearance), so the
// memory it keeps is proportional to the number of item occurrences, not to
// the item values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fim {

// Transactions in compressed-row form: the items of transaction t are
// items[offsets[t] .. offsets[t + 1]), as dense ids, each at most once (in
// no particular order). offsets has n_transactions() + 1 entries.
struct Transactions {
  std::vector<uint64_t> offsets{0};
  std::vector<uint32_t> items;
  uint32_t n_item_ids = 0;  // dense ids are 0 .. n_item_ids - 1
  std::vector<uint64_t> item_values;  // the value of every dense id

  uint32_t n_transactions() const {
    return static_cast<uint32_t>(offsets.size() - 1);
  }
};

// Files of at least this many bytes are parsed on all the given threads.
constexpr uint64_t kParallelReadBytes = 1 << 20;

// Reads and parses the file at `path`. Throws FimError with the complete
// message when the file cannot be opened or read, or breaks the format.
// With threads > 1, a regular file of at least min_parallel_bytes is read
// whole and parsed in stretches on `threads` threads, with the same result
// and the same errors.
Transactions read_transactions(const std::string& path, int threads = 1,
                               uint64_t min_parallel_bytes = kParallelReadBytes);

// Parses the content of a transactions file held in memory; `name` is the
// file name used in error messages. Same rules, errors and threads as above.
Transactions parse_transactions(const std::string& content, const std::string& name,
                                int threads = 1,
                                uint64_t min_parallel_bytes = kParallelReadBytes);

}  // namespace fim
