#!/usr/bin/env bash
# permsig_mpi against one permsig run on this machine (not part of the tests).
#
#   bash bench/permsig/run_mpi_bench.sh [BUILD_DIR] [DATA_DIR]
#
# BUILD_DIR (default: build-mpi) is a build with -DPERMSIG_MPI=ON. On
# mushroom, J = 10000, sigma_lamp 10: `permsig -t 15` against
# `mpirun -np 3 permsig_mpi -t 5` and `mpirun -np 5 permsig_mpi -t 3`,
# side by side in ROUNDS (default 7) short hyperfine calls of RUNS (default
# 3) runs of each, so that a drift of the machine's speed moves both: the
# median of the rounds' ratios of wall medians (goal: at most 1.3), then
# each rank's time split from one run with -r.
# The ranks run unbound (--bind-to none: Open MPI would bind each of one or
# two ranks to a single core) and with the shared-memory transport
# (--mca pml ob1, the fastest start on one machine).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "${1:-build-mpi}" && pwd)
data=$(cd "${2:-../shared/data}" && pwd)
J=${J:-10000}
sigma=${SIGMA:-10}
for f in "$build/permsig/permsig" "$build/permsig_mpi/permsig_mpi" "$build/permsig_brindle_cache/fim_closed"; do
  [ -x "$f" ] || { echo "missing $f (configure with -DPERMSIG_MPI=ON)" >&2; exit 1; }
done
work=$(mktemp -d "$build/permsig_mpi_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
args="$J 0.05 $sigma $data/mushroom.labels $data/mushroom.dat"
mpirun="mpirun --allow-run-as-root --bind-to none --mca pml ob1"

for shape in "3 5" "5 3"; do
  read -r ranks threads <<< "$shape"
  echo "== mushroom J=$J sigma_lamp=$sigma: permsig -t 15 against $ranks ranks of $threads threads"
  for round in $(seq 1 "${ROUNDS:-7}"); do
    (cd "$work" && hyperfine -N -w 1 -r "${RUNS:-3}" --export-json "$work/h$round.json" \
      -n single "$build/permsig/permsig -t 15 $args single.tmp 0" \
      -n mpi "$mpirun -np $ranks $build/permsig_mpi/permsig_mpi -t $threads $args mpi.tmp 0" > /dev/null)
  done
  python3 - "$work"/h*.json <<'PY'
import json, statistics, sys
singles, mpis, ratios = [], [], []
for path in sys.argv[1:]:
    r = {x["command"]: x for x in json.load(open(path))["results"]}
    singles.append(r["single"]["median"])
    mpis.append(r["mpi"]["median"])
    ratios.append(mpis[-1] / singles[-1])
print(f"  wall medians of the rounds: permsig {statistics.median(singles):.3f} s, "
      f"permsig_mpi {statistics.median(mpis):.3f} s; ratio median {statistics.median(ratios):.3f} "
      f"(rounds {min(ratios):.3f} to {max(ratios):.3f})")
PY
  rm -f "$work"/h*.json
  (cd "$work" && $mpirun -np "$ranks" "$build/permsig_mpi/permsig_mpi" -t "$threads" -r times.tsv \
    $args mpi.tmp 0 > /dev/null)
  echo "  per rank (CPU seconds; search_wall in wall seconds):"
  sed 's/^/    /' "$work/times.tsv"
done
