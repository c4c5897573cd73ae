#!/usr/bin/env bash
# Benchmarks of permsig on the shared data sets (not part of the tests).
#
#   bash bench/permsig/run_bench.sh [BUILD_DIR] [DATA_DIR]
#
# BUILD_DIR (default: build) must hold permsig/permsig, the miner at
# permsig_brindle_cache/fim_closed and, when configured with
# -DBUILD_BENCH=ON, bench/permsig/permsig_scan_bench.
# 1. Full permsig runs: mushroom with J = 1000 on one thread and on every
#    core, J = 10000 on every core, and retail with J = 100 and labels from
#    a fixed rule on one thread. For each: label look-ups per second as its
#    profiling report gives them (Total dataset frequency divided by the
#    time computing cell-counts and P-values), where the time goes, peak
#    memory, and with BEFORE=path/to/an/earlier/permsig the wall-time ratio
#    to that binary, measured side by side (hyperfine).
# 2. The per-permutation scan alone on the stores of mushroom and chess.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "${1:-build}" && pwd)
data=$(cd "${2:-../shared/data}" && pwd)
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

# The runs of the goals, each also with the binary BEFORE (a permsig built
# from an earlier commit, with its miner beside it as in a build tree)
# when given, side by side in one hyperfine call: wall times, their ratio,
# and where the time goes in the new binary's report.
retail_labels="$work/retail.labels"
# Transaction k is labelled 1 when (k * 2654435761) mod 2^32 < 0.3 * 2^32.
awk 'BEGIN { t = 0.3 * 4294967296 } { k = NR - 1; print ((k * 2654435761) % 4294967296 < t) ? 1 : 0 }' \
  "$data/retail.dat" > "$retail_labels"

peak_mb() {  # peak resident memory of one run, in MB
  /usr/bin/time -f "%M" "$@" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.1f", $1 / 1024 }'
}

compare() {  # $1 = name, $2 = options of the new binary, rest = the arguments
  local name=$1 opts=$2
  shift 2
  echo "== $name: permsig $opts $*"
  (cd "$work/run" && "$build/permsig/permsig" $opts "$@" > "$work/new.log")
  report "$work/new.log"
  printf "  peak memory: new %s MB" "$(cd "$work/run" && peak_mb "$build/permsig/permsig" $opts "$@")"
  if [ -n "${BEFORE:-}" ]; then
    printf ", before %s MB\n" "$(cd "$work/run" && peak_mb "$BEFORE" "$@")"
    (cd "$work/run" && hyperfine -N -w 1 -r "${RUNS:-5}" --export-json "$work/h.json" \
      -n new "$build/permsig/permsig $opts $*" -n before "$BEFORE $*" > /dev/null)
    python3 - "$work/h.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
n, b = r["new"]["median"], r["before"]["median"]
print(f"  wall median: new {n:.3f} s, before {b:.3f} s, new/before {n / b:.3f} ({b / n:.1f}x faster)")
PY
  else
    echo
  fi
}

compare "mushroom, one thread" "-t 1" "$J" 0.05 "$mush_sigma" "$data/mushroom.labels" "$data/mushroom.dat" m.tmp 0
compare "mushroom, every core" "-t 0" "$J" 0.05 "$mush_sigma" "$data/mushroom.labels" "$data/mushroom.dat" m.tmp 0
compare "mushroom J=10000, every core" "-t 0" 10000 0.05 "$mush_sigma" "$data/mushroom.labels" "$data/mushroom.dat" m.tmp 0
compare "retail, one thread" "-t 1" 100 0.05 30 "$retail_labels" "$data/retail.dat" r.tmp 0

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
