#include "collection_writer.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "block_writer.h"
#include "buckets.h"
#include "records.h"
#include "search_passes.h"

namespace setmine {

namespace {

// Writes support s (row r) by one search per window of its lines.
void write_by_window_searches(uint32_t s, uint32_t r, const Buckets& buckets,
                              FrequentMiner& miner, WindowPass& pass, BlockWriter& writer,
                              WriterStats& stats) {
  const auto [begin, end] = buckets.region(r);
  writer.flush(begin);
  while (writer.position() < end) {
    const Window w = writer.window_up_to(end);
    pass.start(w, s, s);
    miner.run(s, pass);
    ++stats.searches;
    ++stats.window_searches;
    writer.flush(w.b);
  }
}

// The searches after the first when the records of all supports do not
// fit the arena: ranges of supports whose records fit it, from the highest
// supports down, one search each, pruned at the range's lowest support; a
// support whose records alone overflow the arena, one search per window of
// its text.
void write_by_searches(FrequentMiner& miner, const fim::ItemText& texts,
                       const CollectionParams& params, const Buckets& buckets,
                       const FirstPass& first, Records& records, BlockWriter& writer,
                       WriterStats& stats) {
  std::vector<std::pair<uint32_t, uint32_t>> rows;  // support, row; descending
  buckets.for_each_descending([&](uint32_t s, uint32_t r) { rows.push_back({s, r}); });
  WindowPass window_pass(texts, buckets, params.form);
  for (size_t i = 0; i < rows.size();) {
    if (first.words(rows[i].second) > records.capacity()) {
      write_by_window_searches(rows[i].first, rows[i].second, buckets, miner, window_pass,
                               writer, stats);
      ++i;
      continue;
    }
    size_t j = i;
    for (uint64_t words = 0; j < rows.size(); ++j) {
      words += first.words(rows[j].second);
      if (words > records.capacity()) break;
    }
    const uint32_t hi = rows[i].first, lo = rows[j - 1].first;
    records.clear();
    RangePass range(buckets, records, lo, hi);
    miner.run(lo, range);
    ++stats.searches;
    ++stats.range_searches;
    records.sort_by_row(buckets.rows());
    for (; i < j; ++i) writer.write(rows[i].first, rows[i].second, records);
  }
}

}  // namespace

WriterStats write_collection(FrequentMiner& miner, const fim::ItemText& texts,
                             const CollectionParams& params, fim::CheckedOutput& out,
                             const WriterMemory& memory) {
  WriterStats stats;
  Buckets buckets(params.min_support, params.n_transactions);
  Records records(texts, memory.records);
  FirstPass first(buckets, records);
  miner.run(params.min_support, first);
  stats.nodes = first.nodes();
  stats.searches = 1;
  buckets.place(params.form);
  stats.lines = buckets.lines();
  stats.block_bytes = buckets.bytes();
  stats.records_fit = first.fits();

  out.put(collection_header(params, buckets.lines()));
  BlockOutput block(out, buckets.bytes(), params.form);
  BlockWriter writer(buckets, texts, params.form, memory.window, block);
  if (first.fits()) {
    records.sort_by_row(buckets.rows());
    buckets.for_each_descending([&](uint32_t s, uint32_t r) { writer.write(s, r, records); });
  } else {
    write_by_searches(miner, texts, params, buckets, first, records, writer, stats);
  }
  writer.finish();
  if (params.form == Form::kJson) out.put("\t}\n}\n");
  out.flush();
  return stats;
}

}  // namespace setmine
