// How a rank of permsig_mpi gets the label shuffles of its batches, three
// ways measured side by side on one data set's labels (mpirun -np R):
//
//   replay: every rank runs the generator itself, passing over the shuffles
//           of the other ranks' batches and drawing its own;
//   send:   rank 0 draws every shuffle and sends each batch's shuffles to
//           the rank that runs it (64 shuffles of N labels, one byte each);
//   marks:  rank 0 passes over every shuffle, values only, and sends each
//           batch's starting mark (the generator's state) to the rank that
//           runs it, which draws the batch from it (what permsig_mpi does).
//
// Batch b goes to rank b mod R in all three. Prints, per way, the wall time
// until the slowest rank has all its shuffles, what rank 0 spent and the
// sum over the ranks (the machine time the way takes from the search), and
// checks that every way gives every rank the same shuffles.
//
//   mpirun -np R permutation_transfer_bench LABELS_FILE J [SEED]
//
// (SEED is permsig's seed argument.)
#include <mpi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "labels.h"
#include "shuffle.h"

using namespace permsig;

namespace {

constexpr int kLanes = 64;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A sum over a rank's shuffles, to compare the two ways.
uint64_t digest(const std::vector<unsigned char>& shuffles) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : shuffles) h = (h ^ c) * 1099511628211ull;
  return h;
}

// One way's times: this rank's, the slowest rank's and their sum (on rank 0).
struct Times {
  double rank0 = 0, slowest = 0, summed = 0;
};

// Every rank starts a way at once.
double start() {
  MPI_Barrier(MPI_COMM_WORLD);
  return now();
}

Times finish(double t0) {
  Times t;
  t.rank0 = now() - t0;
  MPI_Reduce(&t.rank0, &t.slowest, 1, MPI_DOUBLE, MPI_MAX, 0, MPI_COMM_WORLD);
  MPI_Reduce(&t.rank0, &t.summed, 1, MPI_DOUBLE, MPI_SUM, 0, MPI_COMM_WORLD);
  return t;
}

void print(const char* way, const Times& t) {
  printf("%-7s slowest rank %.3f s, rank 0 %.3f s, all ranks %.3f s\n", way, t.slowest, t.rank0, t.summed);
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int rank, size;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  if (argc < 3) {
    if (rank == 0) fprintf(stderr, "usage: mpirun -np R %s LABELS_FILE J [SEED]\n", argv[0]);
    MPI_Finalize();
    return 1;
  }
  const int n_perm = atoi(argv[2]);
  // The labels and the generator seed as permsig derives them.
  permutation_init(n_perm, argv[1], argc > 3 ? atoi(argv[3]) : 0);
  const unsigned generator_seed = (unsigned)seed;
  const int n_batches = (n_perm + kLanes - 1) / kLanes;
  const size_t batch_bytes = (size_t)kLanes * (size_t)N;
  int mine = 0;
  for (int b = rank; b < n_batches; b += size) mine++;

  // Replay.
  double t0 = start();
  std::vector<unsigned char> replayed((size_t)mine * batch_bytes);
  {
    Shuffler shuffler(N, generator_seed, 1);
    size_t at = 0;
    for (int b = 0; b < n_batches; b++) {
      if (b % size != rank) {
        shuffler.skip(kLanes);
        continue;
      }
      for (int l = 0; l < kLanes; l++, at += (size_t)N) shuffler.shuffle(&replayed[at], labels);
    }
  }
  const Times replay = finish(t0);

  // Send.
  t0 = start();
  std::vector<unsigned char> received((size_t)mine * batch_bytes);
  if (rank == 0) {
    Shuffler shuffler(N, generator_seed, 1);
    std::vector<unsigned char> batch(batch_bytes);
    std::vector<MPI_Request> requests;
    std::vector<std::vector<unsigned char>> in_flight;
    size_t own = 0;
    for (int b = 0; b < n_batches; b++) {
      unsigned char* dst = b % size == 0 ? &received[own] : batch.data();
      for (int l = 0; l < kLanes; l++) shuffler.shuffle(dst + (size_t)l * N, labels);
      if (b % size == 0) {
        own += batch_bytes;
        continue;
      }
      in_flight.push_back(batch);
      requests.emplace_back();
      MPI_Isend(in_flight.back().data(), (int)batch_bytes, MPI_BYTE, b % size, 0, MPI_COMM_WORLD,
                &requests.back());
    }
    MPI_Waitall((int)requests.size(), requests.data(), MPI_STATUSES_IGNORE);
  } else {
    for (int k = 0; k < mine; k++)
      MPI_Recv(&received[(size_t)k * batch_bytes], (int)batch_bytes, MPI_BYTE, 0, 0, MPI_COMM_WORLD,
               MPI_STATUS_IGNORE);
  }
  const Times send = finish(t0);

  // Marks.
  t0 = start();
  std::vector<unsigned char> from_marks((size_t)mine * batch_bytes);
  {
    Shuffler shuffler(N, generator_seed, 1);
    auto draw = [&](Shuffler::Mark m, unsigned char* dst) {
      for (int l = 0; l < kLanes; l++) {
        shuffler.shuffle_from(m, dst + (size_t)l * N, labels);
        shuffler.skip(m, 1);
      }
    };
    size_t own = 0;
    if (rank == 0) {
      std::vector<Shuffler::Mark> marks((size_t)n_batches);
      std::vector<MPI_Request> requests;
      for (int b = 0; b < n_batches; b++) {
        marks[(size_t)b] = shuffler.mark();
        shuffler.skip(kLanes);
        if (b % size != 0) {
          requests.emplace_back();
          MPI_Isend(&marks[(size_t)b], (int)sizeof(Shuffler::Mark), MPI_BYTE, b % size, 0, MPI_COMM_WORLD,
                    &requests.back());
        }
      }
      for (int b = 0; b < n_batches; b += size, own += batch_bytes) draw(marks[(size_t)b], &from_marks[own]);
      MPI_Waitall((int)requests.size(), requests.data(), MPI_STATUSES_IGNORE);
    } else {
      for (int k = 0; k < mine; k++, own += batch_bytes) {
        Shuffler::Mark m;
        MPI_Recv(&m, (int)sizeof m, MPI_BYTE, 0, 0, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        draw(m, &from_marks[own]);
      }
    }
  }
  const Times by_marks = finish(t0);

  int same = digest(replayed) == digest(received) && digest(replayed) == digest(from_marks), all_same = 0;
  MPI_Reduce(&same, &all_same, 1, MPI_INT, MPI_LAND, 0, MPI_COMM_WORLD);
  if (rank == 0) {
    printf("N = %d, J = %d, %d ranks, %d batches; %.1f MB of shuffles sent in all\n", N, n_perm,
           size, n_batches, (double)(n_batches - (n_batches + size - 1) / size) * batch_bytes / 1e6);
    print("replay:", replay);
    print("send:", send);
    print("marks:", by_marks);
    printf("same shuffles on every rank: %s\n", all_same ? "yes" : "NO");
  }
  MPI_Finalize();
  return all_same || rank != 0 ? 0 : 1;
}
