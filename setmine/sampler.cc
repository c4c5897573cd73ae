/*
 * Builds a random sample of a transaction set and saves it as text. The indices from draw_indices
 * select the rows that take_transactions copies into a new set, and write_transactions prints that
 * set line by line. Failures to create, write or close the file end in a FimError.
 */
#include "sampler.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>

#include "checked_output.h"
#include "errors.h"
#include "output_file.h"

namespace setmine {

std::vector<uint32_t> draw_indices(uint32_t n, uint32_t size, uint64_t seed) {
  std::mt19937_64 generator(seed);
  std::vector<uint32_t> indices(size);
  // The product is below n * 2^64, so its high half is below n: with n = 10, an output of 2^63
  // gives index 5.
  for (uint32_t& i : indices)
    i = static_cast<uint32_t>((static_cast<unsigned __int128>(generator()) * n) >> 64);
  return indices;
}

fim::Transactions take_transactions(const fim::Transactions& from,
                                    const std::vector<uint32_t>& indices) {
  fim::Transactions sample;
  uint64_t occurrences = 0;
  // A transaction drawn twice counts twice: offsets 0, 3, 5 and indices 1, 1, 0 give 2 + 2 + 3 = 7
  // items.
  for (uint32_t t : indices) occurrences += from.offsets[t + 1] - from.offsets[t];
  sample.items.reserve(occurrences);
  sample.offsets.reserve(indices.size() + 1);
  for (uint32_t t : indices) {
    sample.items.insert(sample.items.end(), from.items.begin() + from.offsets[t],
                        from.items.begin() + from.offsets[t + 1]);
    sample.offsets.push_back(sample.items.size());
  }
  sample.n_item_ids = from.n_item_ids;
  sample.item_values = from.item_values;
  return sample;
}

void write_transactions(const fim::Transactions& sample, const std::string& path) {
  const std::string what = "sample file '" + path + "'";
  const outfile::Created created = outfile::create(path.c_str());
  if (created.clash != outfile::Clash::kNone)
    throw fim::FimError("Error: the " + what + " is the transactions file");
  if (created.fd < 0)
    throw fim::FimError("Error: cannot open " + what + ": " + strerror(created.error));
  // The descriptor is closed on every way out; the file itself stays only
  // if the whole run succeeds.
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) close(fd);
    }
  } fd{created.fd};
  fim::CheckedOutput file(fd.fd, what);
  // Text of every item value once; the lines are assembled from it.
  std::vector<std::string> text(sample.n_item_ids);
  for (uint32_t id = 0; id < sample.n_item_ids; ++id)
    text[id] = std::to_string(sample.item_values[id]);
  const uint32_t n = sample.n_transactions();
  for (uint32_t t = 0; t < n; ++t) {
    for (uint64_t i = sample.offsets[t]; i < sample.offsets[t + 1]; ++i) {
      if (i != sample.offsets[t]) file.put(' ');
      file.put(text[sample.items[i]]);
    }
    file.put('\n');
  }
  file.flush();
  // The Closer gives up the descriptor first, so the throw below can't close it a second time. The
  // result of close is checked because some file systems report a failed write only there.
  const int to_close = fd.fd;
  fd.fd = -1;
  if (close(to_close) != 0)
    throw fim::FimError("Error: cannot write " + what + ": " + strerror(errno));
}

}  // namespace setmine
