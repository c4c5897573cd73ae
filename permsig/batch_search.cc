#include "batch_search.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "count_kernels.h"
#include "fail.h"
#include "fisher.h"
#include "labels.h"
#include "memory_guard.h"
#include "miner_output.h"
#include "patterns.h"
#include "shuffle.h"
#include "tables.h"
#include "timing.h"
#include "wy.h"

namespace permsig {

namespace {

// What a thread scanning lists keeps for itself: the counts of the lists
// put aside by scan_lists (kPassLanes per list) and the p-values it
// computed and entered in the cache, for the run's counter.
struct ScanScratch {
  std::vector<uint8_t> put_aside_bytes;
  std::vector<uint32_t> put_aside_wide;
  int64_t pvalues_computed = 0;
  template <class T>
  std::vector<T>& put_aside() {
    if constexpr (sizeof(T) == 1)
      return put_aside_bytes;
    else
      return put_aside_wide;
  }
};

// One pass in progress on a thread: the label rows of its batches (one or
// two, count_kernels.h) and their walks, which go on together: lane L of
// the pass is lane L % kBatch of batch L / kBatch.
struct Pass {
  // N rows of row_batches * kRowBytes bytes; row_batches is 2 when the
  // search pairs batches (a pass may still hold one, at the end).
  uint8_t* rows = nullptr;
  int row_batches = 1;
  const CountKernels* count = nullptr;  // for rows of row_batches
  CachedRange* ranges = nullptr;        // the search's, per support
  int batches = 0;
  BatchResult r[kPassBatches];
  // Per lane of the pass: the minimum so far and the stop level.
  double best[kPassLanes];
  int stop[kPassLanes];
  // CPU time of the threads that read the miner's output for this pass
  // (in r[0].fileio too), which the pass's own thread time does not hold.
  // The miner's runs and their reading are the first batch's.
  double readers_cpu = 0;
  // CPU time of the idle threads that scanned parts of this pass's lists.
  double helpers_cpu = 0;
  ScanScratch scratch;
  Shuffler::Mark marks[kBatch];  // where each lane's shuffle starts
};

// Supports mined by searches, in mining order (mined_ranges_since).
std::mutex mined_log_lock;
std::vector<std::pair<int, int>> mined_log;

// Marks of Search::narrow: the lists of a support are not copied, or
// are being copied by another thread.
uint16_t kNoCopy[1], kCopying[1];

// The lists of one support split into parts for the idle threads of a
// search (SplitPool), while the pass that posted it scans parts too. Each
// part takes its own minima; they are combined by the poster.
struct SplitScan {
  static constexpr int kMaxParts = 16;
  const Pass* b = nullptr;
  int x = 0;
  const void* t = nullptr;  // the support's lists: 16-bit or the store's
  bool narrow = false;
  const int* live = nullptr;
  int n_live = 0;
  int n_parts = 0;
  int per_part = 0;               // lists per part, a multiple of kGroup
  std::atomic<int> next_part{0};  // under SplitPool::lock
  std::atomic<int> done{0};
  std::atomic<double> helpers_cpu{0};
  double m[kMaxParts][kPassLanes];
};

// Threads of a search with no batch of their own (fewer batches than
// threads): they take parts of the SplitScans passes post.
struct SplitPool {
  std::mutex lock;
  std::condition_variable wake;
  std::vector<SplitScan*> jobs;  // posted, with parts not taken yet
  bool stop = false;
  int helpers = 0;
};

// State shared by the threads of a search.
struct Search {
  CountKernels count, count_pair;  // rows of one batch, of two
  // Passes pair batches: with more batches than threads, so that the store
  // is read once per two batches, and when the threads' rows of two
  // batches take at most a quarter of the memory available.
  bool pair = false;
  BatchShare share;
  int n_batches = 0;
  Shuffler* shuffler = nullptr;
  std::mutex draw_lock;  // the generator, in batch order
  int next_batch = 0;    // the next batch of this share
  int drawn = 0;         // batches whose shuffles the generator has passed
  ShareStats stats;      // under draw_lock
  std::mutex load_lock;  // the miner and the store's tables
  // With N <= 65536 and at least two batches per thread, each support's
  // lists again as 16-bit indices, made by the first batch that scans the
  // support while the others count from the store meanwhile: the counting
  // reads half the bytes (the batches together read the lists once per
  // batch), and more of them stay in the caches. kNoCopy where the budget
  // leaves no room: those lists are counted from the store. Empty when
  // not in use.
  std::vector<uint16_t*> narrow;
  // Per support: the range of its p-value row that group minima may use
  // (CachedRange, count_kernels.h).
  CachedRange* ranges = nullptr;
  // The bytes the copies may take (-1: no bound): what the limit of -m
  // leaves the store, or a quarter of the memory available, as the search
  // starts, so that a run never fails for a faster count.
  int64_t narrow_budget = -1;
  std::atomic<int64_t> narrow_bytes{0};
  SplitPool pool;
  ~Search() {
    for (uint16_t* p : narrow)
      if (p != kNoCopy && p != kCopying) free(p);
    free(ranges);
  }
};

// The largest N whose transaction indices fit 16 bits.
constexpr int kNarrowMaxN = 65536;

// The lists of support x as 16-bit indices, back to back as in the store,
// or nullptr when they are not copied (yet).
// REQUIRES: s.narrow is in use; support x is mined, with lists.
const uint16_t* narrow_lists(Search& s, int x) {
  std::atomic_ref<uint16_t*> at(s.narrow[x]);
  uint16_t* p = at.load(std::memory_order_acquire);
  if (p == kNoCopy || p == kCopying) return nullptr;
  if (p) return p;
  if (!at.compare_exchange_strong(p, kCopying, std::memory_order_acquire))
    return p == kNoCopy || p == kCopying ? nullptr : p;
  const size_t n = (size_t)frq_cnt[x] * (size_t)x;
  const int64_t bytes = (int64_t)(n * sizeof(uint16_t));
  const int64_t before = s.narrow_bytes.fetch_add(bytes, std::memory_order_relaxed);
  if (s.narrow_budget < 0 || before + bytes <= s.narrow_budget)
    p = static_cast<uint16_t*>(malloc(n * sizeof(uint16_t)));
  if (p) {
    const int* t = trans_per_frq[x][0];
    for (size_t i = 0; i < n; i++) p[i] = (uint16_t)t[i];
  } else {
    s.narrow_bytes.fetch_sub(bytes, std::memory_order_relaxed);
  }
  at.store(p ? p : kNoCopy, std::memory_order_release);
  return p;
}

// Takes the next batch of this share and draws its shuffles into batch h
// of the pass's rows; false when none is left. The generator is passed
// over in order under the lock, marking where each shuffle of the batch
// starts (or, with share.batch_mark, from the batch's first mark, given);
// the shuffles themselves are drawn from the marks after it.
bool draw_batch(Search& s, Pass& b, int h, unsigned char* perm) {
  std::unique_lock<std::mutex> hold(s.draw_lock);
  if (s.next_batch >= s.n_batches) return false;
  const double t0 = measureThreadTime();
  const bool marks = s.shuffler->marks_work();
  const bool given = marks && s.share.claim && s.share.batch_mark;
  if (s.share.claim) {
    const int64_t claimed = s.share.claim(s.share.claim_context);
    if (claimed >= s.n_batches) {
      s.next_batch = s.n_batches;
      return false;
    }
    if (!given && claimed < s.drawn) {
      // The generator is past it: the claims broke their promise.
      fail_run("Error in function search_permutations: batch %lld claimed out of order\n",
               (long long)claimed);
    }
    s.next_batch = (int)claimed;
  }
  const int index = s.next_batch;
  s.next_batch += s.share.stride;
  BatchResult& r = b.r[h];
  r = BatchResult();
  r.first = index * kBatch;
  r.lanes = std::min(kBatch, J - r.first);
  double marking = 0;  // CPU time of marking a given batch, outside the lock
  if (given) {
    // The batch's marks come from its first one, given from elsewhere.
    hold.unlock();
    Shuffler::Mark at;
    s.share.batch_mark(index, &at, s.share.claim_context);
    const double t_given = measureThreadTime();
    for (int l = 0; l < r.lanes; l++) {
      b.marks[l] = at;
      s.shuffler->skip(at, 1);
    }
    marking = measureThreadTime() - t_given;
  } else {
    // The shuffles of the batches of other shares are passed over.
    s.shuffler->skip((int64_t)(index - s.drawn) * kBatch);
    s.drawn = index + 1;
    if (marks) {
      for (int l = 0; l < r.lanes; l++) {
        b.marks[l] = s.shuffler->mark();
        s.shuffler->skip(1);
      }
      s.stats.shuffle_cpu += measureThreadTime() - t0;
      hold.unlock();
    }
  }
  const double t1 = measureThreadTime();
  const size_t row_bytes = (size_t)b.row_batches * kRowBytes;
  uint8_t* const half = b.rows + (size_t)h * kRowBytes;
  if (r.lanes < kBatch)
    for (int t = 0; t < N; t++) memset(half + (size_t)t * row_bytes, 0, kRowBytes);
  // Eight shuffles at a time, then written into the rows 8 bytes per row
  // (lanes 0 .. 31 into the low halves, 32 .. 63 into the high ones, after
  // them): a row is written 8 times per batch, not 64.
  const size_t stride = (size_t)N + 1;
  for (int g = 0; g < r.lanes; g += 8) {
    const int in_group = std::min(8, r.lanes - g);
    for (int l = 0; l < 8; l++) {
      unsigned char* dst = perm + (size_t)l * stride;
      if (l >= in_group)
        memset(dst, 0, (size_t)N);
      else if (marks)
        s.shuffler->shuffle_from(b.marks[g + l], dst, labels);
      else
        s.shuffler->shuffle(dst, labels);
    }
    uint8_t* row = half + g % kRowBytes;
    const bool high = g >= kRowBytes;
    for (int t = 0; t < N; t++, row += row_bytes) {
      uint64_t v = 0;
      for (int l = 0; l < 8; l++) v |= (uint64_t)perm[(size_t)l * stride + (size_t)t] << (8 * l);
      if (high) {
        uint64_t w;
        memcpy(&w, row, 8);
        v = w | v << 4;
      }
      memcpy(row, &v, 8);
    }
  }
  const double spent = measureThreadTime() - (marks ? t1 : t0);
  if (marks) hold.lock();
  s.stats.batches++;
  s.stats.shuffle_cpu += spent + marking;
  return true;
}

// Makes sure support x of level k is mined. When it is not, mines in as
// few runs as it can every support that the walks in `live` can still
// visit: a walk stops at the latest at the first level from k on whose
// threshold reaches its minimum so far (its minimum only falls), so the
// new supports of the levels k .. K, K the latest such level of the batch,
// are all it can need. They are consecutive stretches of supports; each
// maximal run of them that is not mined yet is one miner run.
void ensure_mined(Search& s, Pass& b, int x, int k, const int* live, int n_live) {
  if (std::atomic_ref<unsigned char>(frq_mined[x]).load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> hold(s.load_lock);
  if (frq_mined[x]) return;
  int K = k;
  for (int i = 0; i < n_live && K < N_over_2; i++) {
    int last = k;
    while (last < N_over_2 && psi_sorted[last] < b.best[live[i]]) last++;
    K = std::max(K, last);
  }
  std::vector<int> wanted;
  for (int level = k; level <= K; level++) {
    int xs[2];
    const int n_xs = level_new_supports(level, xs);
    for (int i = 0; i < n_xs; i++)
      if (!frq_mined[xs[i]]) wanted.push_back(xs[i]);
  }
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  for (size_t i = 0; i < wanted.size();) {
    size_t j = i;
    while (j + 1 < wanted.size() && wanted[j + 1] == wanted[j] + 1) j++;
    const double readers_before = reader_cpu_seconds;  // under load_lock, as every load
    mine_levels(wanted[i], wanted[j], &b.r[0].mining, &b.r[0].fileio);
    b.readers_cpu += reader_cpu_seconds - readers_before;
    {
      std::lock_guard<std::mutex> log(mined_log_lock);
      mined_log.emplace_back(wanted[i], wanted[j]);
    }
    i = j + 1;
  }
}

// Lists counted together before their minima are taken (GroupMinKernel).
constexpr int kGroup = 8;

// Smallest p-value over the lists of support x (t: back to back, the
// store's ints or their 16-bit copies), for every lane in `live`, into m.
// Counts of lists of at most 255 transactions stay bytes. The lists are
// counted kGroup at a time; a group whose counts all lie in the support's
// range of cached p-values that rise, then fall, takes two look-ups per
// lane. Otherwise each list's p-values come from the cache in one pass
// that also keeps the minima, into the other of two arrays, so that a list
// with a p-value not computed yet (the slow path computes and counts it)
// leaves the minima as they were. When another thread is computing
// p-values this list needs (threads walking the same levels at the same
// moment), the list is put aside and taken last, so that this thread goes
// on counting and computing other p-values instead of waiting; a minimum
// does not depend on the order of the lists.
template <class T, class Index>
void scan_lists(const Pass& b, ScanScratch& w, int x, const Index* t, int cnt, const int* live,
                int n_live, double* m) {
  const CountKernels& count = *b.count;
  alignas(64) T group[kGroup][kPassLanes];
  double other[kPassLanes];
  double* cur = m;
  double* next = other;
  std::vector<T>& put_aside = w.put_aside<T>();
  put_aside.clear();
  const double* row = std::atomic_ref<double*>(pval_cache[x]).load(std::memory_order_acquire);
  const int lo = attainable_min(x);
  // live rises: lanes 0 .. n_live - 1 when its last is n_live - 1.
  const bool identity = n_live > 0 && live[n_live - 1] == n_live - 1;
  MinKernel<T> min_kernel;
  GroupMinKernel<T> group_kernel;
  if constexpr (sizeof(T) == 1) {
    min_kernel = count.min_bytes;
    group_kernel = count.group_min_bytes;
  } else {
    min_kernel = count.min_wide;
    group_kernel = count.group_min_wide;
  }
  // The range of cached p-values the groups may use.
  int lo_count = 1, hi_count = 0;
  if (row && group_kernel && b.ranges) {
    // Grown from the entry of the most likely count.
    const int width = attainable_max(x) - lo + 1;
    const int mode = (int)(((int64_t)(x + 1) * (n + 1)) / (N + 2)) - lo;
    grow_range(b.ranges[x], row, width, std::min(std::max(mode, 0), width - 1));
    int L, R;
    if (range_bounds(b.ranges[x], &L, &R)) {
      lo_count = lo + L;
      hi_count = lo + R;
    }
  }
  for (int k = 0; k < cnt; k += kGroup) {
    const int in_group = std::min(kGroup, cnt - k);
    for (int j = 0; j < in_group; j++, t += x) {
      T* sums = group[j];
      if constexpr (sizeof(T) == 1 && sizeof(Index) == 2)
        count.bytes16(t, x, b.rows, sums);
      else if constexpr (sizeof(T) == 1)
        count.bytes(t, x, b.rows, sums);
      else if constexpr (sizeof(Index) == 2)
        count.wide16(t, x, b.rows, sums);
      else
        count.wide(t, x, b.rows, sums);
    }
    if (lo_count <= hi_count &&
        group_kernel(group[0], in_group, live, n_live, row, lo, lo_count, hi_count, cur))
      continue;
    // One list at a time: some count lies outside the range.
    for (int j = 0; j < in_group; j++) {
      const T* sums = group[j];
      bool missing = row == nullptr;
      if (!missing && identity && min_kernel) {
        missing = min_kernel(sums, n_live, row, lo, cur, next);
      } else if (!missing) {
        for (int i = 0; i < n_live; i++) {
          const double p = std::atomic_ref<const double>(row[(int)sums[live[i]] - lo])
                               .load(std::memory_order_relaxed);
          missing |= p < 0;
          next[i] = p < cur[i] ? p : cur[i];
        }
      }
      if (missing) {
        // Computed (and counted) once, by the thread that claims it; those
        // other threads are computing are left for later.
        bool done = true;
        for (int i = 0; i < n_live; i++) {
          double p;
          if (fisher_pval_try((int)sums[live[i]], x, &p, &w.pvalues_computed))
            next[i] = p < cur[i] ? p : cur[i];
          else
            done = false;
        }
        row = std::atomic_ref<double*>(pval_cache[x]).load(std::memory_order_acquire);
        if (!done) {
          put_aside.insert(put_aside.end(), sums, sums + kPassLanes);
          continue;
        }
      }
      std::swap(cur, next);
    }
  }
  // The lists put aside: p-values other threads are still computing are
  // computed here too (neither cached nor counted), rather than waited for.
  for (size_t at = 0; at < put_aside.size(); at += kPassLanes)
    for (int i = 0; i < n_live; i++) {
      const int a = (int)put_aside[at + (size_t)live[i]];
      double p;
      if (!fisher_pval_try(a, x, &p, &w.pvalues_computed)) p = fisher_pval_alone(a, x);
      if (p < cur[i]) cur[i] = p;
    }
  if (cur != m)
    for (int i = 0; i < n_live; i++) m[i] = cur[i];
}

// scan_lists over the cnt lists t of support x, with byte counts when they
// fit.
template <class Index>
void scan_lists_of(const Pass& b, ScanScratch& w, int x, const Index* t, int cnt,
                   const int* live, int n_live, double* m) {
  if (x <= 255)
    scan_lists<uint8_t>(b, w, x, t, cnt, live, n_live, m);
  else
    scan_lists<uint32_t>(b, w, x, t, cnt, live, n_live, m);
}

// Part `part` of a split scan, into its minima.
void scan_part(SplitScan& j, ScanScratch& w, int part) {
  const int cnt = frq_cnt[j.x];
  const int from = part * j.per_part;
  const int lists = std::min(j.per_part, cnt - from);
  double* m = j.m[part];
  for (int i = 0; i < j.n_live; i++) m[i] = 1.0;
  const size_t offset = (size_t)from * (size_t)j.x;
  if (j.narrow)
    scan_lists_of(*j.b, w, j.x, static_cast<const uint16_t*>(j.t) + offset, lists, j.live,
                  j.n_live, m);
  else
    scan_lists_of(*j.b, w, j.x, static_cast<const int*>(j.t) + offset, lists, j.live, j.n_live,
                  m);
}

// The loop of a thread of the pool: parts of posted scans until the search
// ends.
void split_helper(SplitPool& pool) {
  ScanScratch w;
  std::unique_lock<std::mutex> hold(pool.lock);
  for (;;) {
    pool.wake.wait(hold, [&] { return pool.stop || !pool.jobs.empty(); });
    if (pool.jobs.empty()) break;
    SplitScan* j = pool.jobs.back();
    const int part = j->next_part.fetch_add(1, std::memory_order_relaxed);
    if (part >= j->n_parts) {
      pool.jobs.pop_back();
      continue;
    }
    hold.unlock();
    const double t0 = measureThreadTime();
    scan_part(*j, w, part);
    j->helpers_cpu.fetch_add(measureThreadTime() - t0, std::memory_order_relaxed);
    // The poster may return once the last part is done: j is not used after.
    j->done.fetch_add(1, std::memory_order_release);
    hold.lock();
  }
  hold.unlock();
  std::atomic_ref<int64_t>(n_pvalues_computed)
      .fetch_add(w.pvalues_computed, std::memory_order_relaxed);
}

// Indices of the store a part of a split scan holds at least, so that the
// parts outweigh waking the threads.
constexpr int64_t kMinPartIndices = 1 << 13;

// Scans the lists t of support x in parts shared with the pool's threads,
// when there are any and the lists are enough for two parts; the minima
// into m. False when it does not split.
bool split_scan(Search& s, Pass& b, int x, const void* t, bool narrow, const int* live,
                int n_live, double* m) {
  SplitPool& pool = s.pool;
  if (pool.helpers == 0) return false;
  const int cnt = frq_cnt[x];
  const int64_t indices = (int64_t)cnt * x;
  const int64_t by_size = std::min<int64_t>(indices / kMinPartIndices, cnt / kGroup);
  const int n_parts =
      (int)std::min<int64_t>({by_size, pool.helpers + 1, SplitScan::kMaxParts});
  if (n_parts < 2) return false;
  SplitScan j;
  j.b = &b;
  j.x = x;
  j.t = t;
  j.narrow = narrow;
  j.live = live;
  j.n_live = n_live;
  j.per_part = (cnt / n_parts + kGroup - 1) / kGroup * kGroup;
  j.n_parts = (cnt + j.per_part - 1) / j.per_part;
  {
    std::lock_guard<std::mutex> hold(pool.lock);
    pool.jobs.push_back(&j);
  }
  pool.wake.notify_all();
  for (;;) {
    int part;
    {
      std::lock_guard<std::mutex> hold(pool.lock);
      part = j.next_part.fetch_add(1, std::memory_order_relaxed);
      if (part >= j.n_parts) {
        const auto at = std::find(pool.jobs.begin(), pool.jobs.end(), &j);
        if (at != pool.jobs.end()) pool.jobs.erase(at);
        break;
      }
    }
    scan_part(j, b.scratch, part);
    j.done.fetch_add(1, std::memory_order_release);
  }
  while (j.done.load(std::memory_order_acquire) < j.n_parts) std::this_thread::yield();
  // Minima do not depend on the order of the lists.
  for (int i = 0; i < n_live; i++) {
    double v = j.m[0][i];
    for (int part = 1; part < j.n_parts; part++) v = std::min(v, j.m[part][i]);
    m[i] = v;
  }
  b.helpers_cpu += j.helpers_cpu.load(std::memory_order_relaxed);
  return true;
}

void scan_support(Search& s, Pass& b, int x, const int* live, int n_live) {
  const int cnt = frq_cnt[x];
  // live rises: the first batch's lanes come first.
  const int first_batch = (int)(std::lower_bound(live, live + n_live, kBatch) - live);
  for (int h = 0; h < b.batches; h++) {
    const int lanes = h == 0 ? first_batch : n_live - first_batch;
    b.r[h].cells += (int64_t)cnt * lanes;
    b.r[h].frq += (int64_t)x * cnt * lanes;
  }
  if (cnt == 0) return;
  double m[kPassLanes];
  for (int i = 0; i < n_live; i++) m[i] = 1.0;
  const uint16_t* narrow = s.narrow.empty() ? nullptr : narrow_lists(s, x);
  if (narrow) {
    if (!split_scan(s, b, x, narrow, true, live, n_live, m))
      scan_lists_of(b, b.scratch, x, narrow, cnt, live, n_live, m);
  } else if (!split_scan(s, b, x, trans_per_frq[x][0], false, live, n_live, m)) {
    scan_lists_of(b, b.scratch, x, trans_per_frq[x][0], cnt, live, n_live, m);
  }
  for (int i = 0; i < n_live; i++)
    if (m[i] < b.best[live[i]]) b.best[live[i]] = m[i];
}

// The walks of one pass, level after level, until every one has stopped.
void walk_pass(Search& s, Pass& b) {
  const double t0 = measureThreadTime();
  b.readers_cpu = 0;
  b.helpers_cpu = 0;
  int live[kPassLanes];
  int n_live = 0;
  for (int h = 0; h < b.batches; h++)
    for (int l = 0; l < b.r[h].lanes; l++) {
      live[n_live++] = h * kBatch + l;
      b.best[h * kBatch + l] = 1.0;
    }
  const int lanes = n_live;
  for (int k = 0; n_live > 0; k++) {
    int xs[2];
    const int n_xs = level_new_supports(k, xs);
    for (int i = 0; i < n_xs; i++) {
      ensure_mined(s, b, xs[i], k, live, n_live);
      scan_support(s, b, xs[i], live, n_live);
    }
    int kept = 0;
    for (int i = 0; i < n_live; i++) {
      const int l = live[i];
      if (psi_sorted[k] >= b.best[l] || k == N_over_2)
        b.stop[l] = k;
      else
        live[kept++] = l;
    }
    n_live = kept;
  }
  // The pass's CPU time holds all of its reading, so that the reading
  // never exceeds it; the reading is the first batch's, the rest is shared
  // by the lanes.
  const double cpu = (measureThreadTime() - t0) + b.readers_cpu + b.helpers_cpu;
  const double counting = cpu - b.r[0].fileio;
  for (int h = 0; h < b.batches; h++) {
    BatchResult& r = b.r[h];
    for (int l = 0; l < r.lanes; l++) {
      r.best[l] = b.best[h * kBatch + l];
      r.stop[l] = b.stop[h * kBatch + l];
    }
    r.cpu = counting * r.lanes / lanes + (h == 0 ? r.fileio : 0);
  }
}

uint8_t* alloc_rows(int row_batches) {
  const size_t bytes = ((size_t)N * row_batches * kRowBytes + 63) / 64 * 64 + 64;
  void* p = aligned_alloc(64, bytes);
  if (!p) alloc_error("search_permutations", "label_rows");
  memset(p, 0, bytes);
  return static_cast<uint8_t*>(p);
}

void worker(Search& s) {
  Pass b;
  b.row_batches = s.pair ? 2 : 1;
  b.count = s.pair ? &s.count_pair : &s.count;
  b.ranges = s.ranges;
  b.rows = alloc_rows(b.row_batches);
  unsigned char* perm =
      alloc_table<unsigned char>(8 * ((size_t)N + 1), "search_permutations", "perm", false);
  while (draw_batch(s, b, 0, perm)) {
    b.batches = 1;
    if (b.row_batches == 2 && draw_batch(s, b, 1, perm)) b.batches = 2;
    walk_pass(s, b);
    for (int h = 0; h < b.batches; h++) {
      if (s.share.deliver)
        s.share.deliver(b.r[h], s.share.context);
      else
        s.share.printer->add(b.r[h]);
    }
  }
  std::atomic_ref<int64_t>(n_pvalues_computed)
      .fetch_add(b.scratch.pvalues_computed, std::memory_order_relaxed);
  free(perm);
  free(b.rows);
}

}  // namespace

std::unique_ptr<Shuffler> permutation_shuffler() {
  // permutation_init drew one shuffle after seeding.
  return std::make_unique<Shuffler>(N, (unsigned int)seed, 1);
}

ShareStats search_batches(int n_threads, const BatchShare& share) {
  Search s;
  s.count = choose_count_kernels();
  s.count_pair = choose_count_kernels(true, 2);
  s.share = share;
  s.n_batches = batch_count(J);
  s.next_batch = share.first;
  const std::unique_ptr<Shuffler> own_shuffler = permutation_shuffler();
  Shuffler& shuffler = *own_shuffler;
  s.shuffler = &shuffler;
  const int own = share.claim ? s.n_batches
                  : share.first < s.n_batches
                      ? (s.n_batches - share.first + share.stride - 1) / share.stride
                      : 0;
  const int workers = std::max(1, std::min(n_threads, own));
  if (own > workers) {
    const int64_t available = memory_available();
    const int64_t rows = (int64_t)workers * N * kPassBatches * kRowBytes;
    s.pair = available < 0 || rows <= available / 4;
  }
  s.ranges =
      alloc_table<CachedRange>((size_t)N + 1, "search_permutations", "cached_ranges", true);
  if (N <= kNarrowMaxN && own >= 2 * workers) {
    s.narrow.assign((size_t)N + 1, nullptr);
    if (store_memory_limit >= 0) {
      s.narrow_budget = std::max<int64_t>(0, store_memory_limit - store_bytes);
    } else {
      const int64_t available = memory_available();
      if (available >= 0) s.narrow_budget = available / 4;
    }
  }
  // Threads beyond the batches help scan the lists of long levels.
  s.pool.helpers = std::max(0, n_threads - workers);
  std::vector<std::thread> helpers;
  for (int h = 0; h < s.pool.helpers; h++) helpers.emplace_back(split_helper, std::ref(s.pool));
  if (workers == 1) {
    worker(s);
  } else {
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; w++) threads.emplace_back(worker, std::ref(s));
    for (std::thread& t : threads) t.join();
  }
  {
    std::lock_guard<std::mutex> hold(s.pool.lock);
    s.pool.stop = true;
  }
  s.pool.wake.notify_all();
  for (std::thread& t : helpers) t.join();
  return s.stats;
}

void search_permutations(int n_threads) {
  BatchPrinter printer(batch_count(J));
  BatchShare share;
  share.printer = &printer;
  search_batches(n_threads, share);
  j_perm = J;
}

void mined_ranges_since(size_t* cursor, std::vector<std::pair<int, int>>* ranges) {
  std::lock_guard<std::mutex> hold(mined_log_lock);
  for (; *cursor < mined_log.size(); ++*cursor) ranges->push_back(mined_log[*cursor]);
}

}  // namespace permsig
