#include "collection_writer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "block_writer.h"
#include "buckets.h"
#include "records.h"
#include "search_passes.h"
#include "team.h"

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
    writer.settle();
  }
}

// One thread's share of the first search on several threads: its own
// buckets, its part of the arena, its searcher.
struct FirstWorker {
  FirstWorker(const CollectionParams& params, Records& records)
      : buckets(params.min_support, params.n_transactions), part(records),
        pass(buckets, records, part) {}
  Buckets buckets;
  Records::Part part;
  FirstPass pass;
  std::unique_ptr<FrequentMiner::Searcher> searcher;
};

// The first search on the threads of `team`: the root and the miner's
// tasks, each thread counting into its own buckets and keeping its records
// in its own part of the arena, all merged into `first` and `buckets`.
std::vector<std::unique_ptr<FirstWorker>> first_search_on_team(
    FrequentMiner& miner, const CollectionParams& params, Records& records, FirstPass& first,
    Team& team) {
  records.share(team.size());
  std::vector<std::unique_ptr<FirstWorker>> workers;
  for (unsigned t = 0; t < team.size(); ++t)
    workers.push_back(std::make_unique<FirstWorker>(params, records));
  // The root is task 0 of the records, the miner's task i their task i + 1.
  FirstWorker& w0 = *workers[0];
  w0.part.begin_task(0);
  const uint32_t tasks = miner.start(params.min_support, w0.pass, &team);
  w0.part.end_task();
  team.run(tasks, [&](size_t i, unsigned t) {
    FirstWorker& w = *workers[t];
    if (!w.searcher) w.searcher = miner.searcher();
    w.part.begin_task(static_cast<uint32_t>(i + 1));
    w.searcher->task(static_cast<uint32_t>(i), w.pass);
    w.part.end_task();
  });
  for (auto& w : workers) {
    w->searcher.reset();
    first.merge(w->pass, w->buckets);
  }
  return workers;
}

}  // namespace

WriterStats write_collection(FrequentMiner& miner, const fim::ItemText& texts,
                             const CollectionParams& params, fim::CheckedOutput& out,
                             const WriterMemory& memory, unsigned threads) {
  WriterStats stats;
  Buckets buckets(params.min_support, params.n_transactions);
  Records records(texts, memory.records);
  FirstPass first(buckets, records);
  std::unique_ptr<Team> team;
  std::vector<std::unique_ptr<FirstWorker>> workers;
  std::vector<Records::Part*> parts;
  if (threads > 1) {
    team = std::make_unique<Team>(threads);
    workers = first_search_on_team(miner, params, records, first, *team);
    for (auto& w : workers) parts.push_back(&w->part);
  } else {
    miner.run(params.min_support, first);
  }
  stats.nodes = first.nodes();
  stats.searches = 1;
  buckets.place(params.form);
  stats.lines = buckets.lines();
  stats.block_bytes = buckets.bytes();
  stats.records_fit = first.fits();

  out.put(collection_header(params, buckets.lines()));
  BlockOutput block(out, buckets.bytes(), params.form);
  BlockWriter writer(buckets, texts, params.form, memory.window, block, team.get(),
                     memory.chunk);
  if (first.fits()) {
    if (parts.empty())
      records.sort_by_row(buckets.rows());
    else
      records.sort_by_row(buckets.rows(), parts);
    workers.clear();
    buckets.for_each_descending([&](uint32_t s, uint32_t r) { writer.write(s, r, records); });
  } else {
    write_by_searches(miner, texts, params, buckets, first, records, writer, stats);
  }
  writer.finish();
  stats.chunks = writer.chunks();
  if (params.form == Form::kJson) out.put("\t}\n}\n");
  out.flush();
  return stats;
}

}  // namespace setmine
