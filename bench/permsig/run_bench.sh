#!/usr/bin/env bash
# Benchmarks of permsig on the shared data sets (not part of the tests).
#
#   bash bench/permsig/run_bench.sh [BUILD_DIR] [DATA_DIR]
#
# BUILD_DIR (default: build) must hold permsig/permsig, the miner at
# permsig_brindle_cache/fim_closed and, when configured with
# -DBUILD_BENCH=ON, bench/permsig/permsig_scan_bench.
# 1. A full permsig run on mushroom with J = 1000: label look-ups per second
#    as its profiling report gives them (Total dataset frequency divided by
#    the time computing cell-counts and P-values) and where the time goes.
# 2. The per-permutation scan alone on the stores of mushroom and chess.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "${1:-build}" && pwd)
data=${2:-../shared/data}
J=${J:-1000}
mush_sigma=${MUSH_SIGMA:-10}
chess_sigma=${CHESS_SIGMA:-1700}

for f in "$build/permsig/permsig" "$build/permsig_brindle_cache/fim_closed"; do
  [ -x "$f" ] || { echo "missing $f" >&2; exit 1; }
done
work=$(mktemp -d "$build/permsig_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run"

report() {  # $1 = log of a permsig run
  awk '
    /^Total execution time:/                      { total = $4 }
    /^\t Mining time:/                            { mining = $3 }
    /^\t File I\/O time:/                         { fileio = $4 }
    /^\t Time computing cell-counts and P-values:/ { counting = $6 }
    /^\t\t Total dataset frequency:/              { frq = $4 + 0 }
    /^\t\t Number of cell-counts computed:/       { cells = $5 + 0 }
    /^\t Number of transaction lists in memory:/  { lists = $NF }
    /Minimum support used across/                 { minsup = $NF }
    END {
      printf "  closed itemsets in memory: %s, minimum support used: %s\n", lists, minsup
      printf "  cell counts: %d, label look-ups: %.0f\n", cells, frq
      printf "  total %.2f s: mining %.1f%%, file I/O %.1f%%, counting and p-values %.1f%%\n",
             total, 100 * mining / total, 100 * fileio / total, 100 * counting / total
      printf "  label look-ups per second: %.3g\n", frq / counting
    }' "$1"
}

echo "== permsig J=$J alpha=0.05 sigma_lamp=$mush_sigma on mushroom"
(cd "$work/run" && "$build/permsig/permsig" "$J" 0.05 "$mush_sigma" \
  "$data/mushroom.labels" "$data/mushroom.dat" mushroom.tmp 0 > "$work/mushroom.log")
report "$work/mushroom.log"

scan="$build/bench/permsig/permsig_scan_bench"
if [ -x "$scan" ]; then
  # The scan benchmark finds the miner as ../permsig_brindle_cache/fim_closed.
  mkdir -p "$build/permsig_bench_scan"
  for set in "mushroom $mush_sigma" "chess $chess_sigma"; do
    read -r name sigma <<< "$set"
    echo "== scan of every loaded support, $name, sigma_lamp=$sigma"
    (cd "$build/permsig_bench_scan" && "$scan" "$data/$name.labels" "$data/$name.dat" "$sigma" \
      --benchmark_min_time=2 | grep -E '^(Number of transaction|PermutationScan)')
  done
  rm -rf "$build/permsig_bench_scan"
else
  echo "(configure with -DBUILD_BENCH=ON for the scan benchmark)"
fi
