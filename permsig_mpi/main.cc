// permsig_mpi: permsig's search shared by the ranks of an MPI job. Every
// rank reads the inputs, runs the miner on its own temporary file and
// searches its share of the batches of permutations (batch r first on
// rank r, then whichever batch comes next as ranks ask) on its -t threads,
// its first miner running while MPI starts; rank 0 prints every batch in order, merges
// the ranks' counters and p-values and prints the rest of the report, as
// one permsig run with the same arguments.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "arguments.h"
#include "batch_search.h"
#include "driver.h"
#include "exchange.h"
#include "fail.h"
#include "fisher.h"
#include "job.h"
#include "labels.h"
#include "mark_relay.h"
#include "owned_file.h"
#include "patterns.h"
#include "progress.h"
#include "rank_times.h"
#include "standard_output.h"
#include "temp_file.h"
#include "timing.h"
#include "wy.h"

using namespace permsig;

namespace {

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Where this rank's batches go (rank 0: its printer; the others: rank 0),
// and the sums of their times.
struct Delivery {
  BatchPrinter* printer = nullptr;
  Sender* sender = nullptr;
  std::mutex lock;
  double mining = 0, fileio = 0, cpu = 0;
};
void deliver(const BatchResult& r, void* context) {
  Delivery& d = *static_cast<Delivery*>(context);
  {
    std::lock_guard<std::mutex> hold(d.lock);
    d.mining += r.mining;
    d.fileio += r.fileio;
    d.cpu += r.cpu;
  }
  if (d.printer)
    d.printer->add(r);
  else
    d.sender->batch(r);
}

// The marks of the batches (see mark_relay.h), when the shuffles can be
// drawn from marks; started as soon as MPI is.
bool relay_marks = false;
int relay_batches = 0;
MarkRelay* relay = nullptr;
void start_relay(const Job& job) {
  if (relay_marks && !relay) relay = new MarkRelay(job, relay_batches);
}

// Rank r's temporary file is tmp_filename followed by r. Of two jobs given
// one name, the one whose rank 0 holds its name runs; the other ends when
// its rank 0 is refused, and its ranks remove their files as it does. So a
// rank other than 0 that finds its name held by a running permsig (most
// likely that rank of the other job) does not give up at once: once in the
// job (which its rank 0 ends if its own name was refused) it waits for the
// name, kNameWaitSeconds at most. A file that no run holds is refused at
// once.
constexpr int kNameWaitSeconds = 20;

// Reserves this rank's name; false when a running permsig holds it.
bool reserve_rank_temp_file(int rank, const char* path) {
  if (rank == 0) {
    reserve_temp_file(path);
    return true;
  }
  const TempReservation r = try_reserve_temp_file(path);
  if (r == TempReservation::kFailed) temp_file_error(path);
  if (r == TempReservation::kTaken) refuse_temp_file(path);
  return r == TempReservation::kReserved;
}

void wait_for_rank_temp_file(const char* path) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(kNameWaitSeconds);
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    TempReservation r;
    {
      // No file is made once this process has begun to end (it keeps the
      // lock from then on).
      std::lock_guard<std::mutex> hold(child_start_lock);
      r = try_reserve_temp_file(path);
    }
    if (r == TempReservation::kReserved) return;
    if (r == TempReservation::kFailed) temp_file_error(path);
    if (r == TempReservation::kTaken || std::chrono::steady_clock::now() > give_up)
      refuse_temp_file(path);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rank = begin_job(&argc, &argv);
  const Arguments args = parse_arguments(argc, argv, true);
  const std::string tmp_path = std::string(args.tmp_filename) + std::to_string(rank);
  // Every rank checks what it sees (an input may be missing on one
  // machine); bad input gives rank 0's one message, as rank 0 hears the
  // others only after its first load.
  check_inputs(args, tmp_path.c_str());
  const int n_batches = batch_count(args.n_perm);
  apply_settings(args);
  // Held for the whole run; the pattern store keeps a pointer to it.
  static const std::string tmp_name = tmp_path;
  const char* tmp_filename = tmp_name.c_str();
  const bool name_reserved = reserve_rank_temp_file(rank, tmp_filename);
  FILE* rank_times = nullptr;
  if (rank == 0) {
    create_output_files(args);
    if (args.report_file)
      report_to_file(create_output_file(args.report_file, "report file", "another output file", "main"),
                     args.report_file);
    if (args.rank_times_file) rank_times = create_rank_times_file(args.rank_times_file);
  }
  start_run(args, tmp_filename);
  relay_marks = MarkRelay::works((unsigned int)seed);
  relay_batches = n_batches;
  if (!name_reserved) {
    start_relay(connect_job());
    wait_for_rank_temp_file(tmp_filename);
  }
  // Rank r's first batch is batch r (the shared counter starts past them),
  // so every rank has work from the start; one with no batch needs no
  // pattern. Rank 0 prints the first load's lines, so it always loads.
  static int64_t first_claim = rank;
  const bool has_batches = first_claim < n_batches;
  RankTimes times;
  // MPI starts while the first miner runs.
  if (has_batches || rank == 0) load_patterns_first(args.sigma_lamp, [] { start_relay(connect_job()); });
  const Job job = connect_job();
  start_relay(job);
  times.first_mining = time_mining;
  times.first_reading = time_fileio;
  // Rank 0 hears the other ranks from now on (a failure among them too).
  BatchPrinter* printer = nullptr;
  Collector* collector = nullptr;
  if (job.rank == 0) {
    printer = new BatchPrinter(n_batches);
    collector = new Collector(job, printer);
  }

  BatchShare share;
  share.claim = [](void*) {
    const int64_t b = first_claim >= 0 ? first_claim : claim_batch();
    first_claim = -1;
    return b;
  };
  // Without marks (another C library's generator) each claim passes over
  // the batches before it.
  if (relay) share.batch_mark = [](int64_t batch, Shuffler::Mark* mark, void*) { relay->get(batch, mark); };
  Delivery delivery;
  delivery.printer = printer;
  if (job.rank != 0) delivery.sender = new Sender();
  share.deliver = deliver;
  share.context = &delivery;
  // Rank 0 shows the progress of the whole job, as it prints its batches.
  if (job.rank == 0) progress_start(user_stderr_fd(), J);
  const double wall0 = wall_seconds();
  ShareStats stats;
  if (has_batches) stats = search_batches(args.n_threads, share);
  times.search_wall = wall_seconds() - wall0;
  times.batches = stats.batches;
  times.shuffles = stats.shuffle_cpu;

  times.mining = delivery.mining;
  times.reading = delivery.fileio;
  times.counting = delivery.cpu - delivery.fileio;
  if (relay) {
    // Every mark is in (the others) or sent (rank 0).
    relay->finish();
    if (job.rank == 0)
      times.shuffles += relay->cpu_seconds();
    else
      times.communication += relay->cpu_seconds();
    delete relay;
    relay = nullptr;
  }
  if (job.rank != 0) {
    end_search();
    RankTotals totals;
    totals.total = (time_program_end - time_program_init) + (time_program_end_ch - time_program_init_ch);
    totals.initialisation = time_initialisation;
    totals.peak = measurePeakMemory();
    totals.peak_children = measurePeakMemoryChildren();
    // The first load's figures; the search's come with the batches.
    totals.times = times;
    delivery.sender->finish(totals);
    // Nothing of the search is needed any more: its memory goes back now,
    // while rank 0 prints, rather than as this process exits, after that.
    wy_release();
    end_frequent_patterns();
    malloc_trim(0);
    exit(0);
  }

  // Rank 0: the search's figures are the run's once every batch is printed.
  collector->wait();
  progress_end();
  j_perm = J;
  end_search();
  ProfileExtra extra;
  std::vector<RankTimes> all((size_t)job.size);
  for (int r = 1; r < job.size; r++) {
    const RankTotals& t = collector->totals[(size_t)r];
    extra.total += t.total;
    extra.initialisation += t.initialisation;
    extra.peak = std::max(extra.peak, t.peak);
    extra.peak_children = std::max(extra.peak_children, t.peak_children);
    time_mining += t.times.first_mining;
    time_fileio += t.times.first_reading;
    all[(size_t)r] = t.times;
  }
  for (const PvalueEntry& e : collector->pvalues) install_pvalue(e.a, e.x, e.p);
  times.communication = collector->communication;
  all[0] = times;
  finish_run(args, extra);
  if (rank_times && !write_rank_times(rank_times, all)) {
    fail_run("Error in function main while writing the file %s\n", args.rank_times_file);
  }
  delete collector;
  delete printer;
  exit(0);
}
