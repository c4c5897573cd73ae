#!/usr/bin/env bash
# setrank as a whole program against a comparable job of the system's sort,
# side by side in one run, on generated plain collections of 10^6 and 10^7
# itemset lines (gen_collections: unsorted keys of 1 to 8 items, random
# supports), output to a file. Goal: setrank's wall time at most half of
# sort's. BEFORE=path adds another setrank binary (say, a previous build)
# to every comparison, and checks that its output is the same.
#   [BEFORE=path] [RUNS=n] bench/setrank/run_bench.sh [BUILD_DIR] [SIZES...]
# BUILD_DIR must be configured with -DBUILD_BENCH=ON (for gen_collections).
# Times come from hyperfine (installed from the distribution's packages if
# missing and possible), else from a plain loop of timed runs (the median
# of RUNS; HYPERFINE=none asks for the loop).
set -euo pipefail
build=${1:-build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000000 10000000)
runs=${RUNS:-5}
setrank=$build/setrank/setrank
gen=$build/bench/gen/gen_collections
before=${BEFORE:-}
hyperfine=${HYPERFINE:-hyperfine}
[ -x "$setrank" ] && [ -x "$gen" ] || { echo "build $build with -DBUILD_BENCH=ON first" >&2; exit 1; }
[ -z "$before" ] || [ -x "$before" ] || { echo "BEFORE=$before is not an executable" >&2; exit 1; }
if [ "$hyperfine" = hyperfine ] && ! command -v hyperfine >/dev/null && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  apt-get update -qq && apt-get install -y -qq hyperfine time >/dev/null || true
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

names=(setrank sort)
[ -z "$before" ] || names+=(before)
# The command of a program name, on input $1, output to $work/out_<name>.
command_of() {
  case $1 in
    setrank) echo "$setrank $2 > $work/out_setrank" ;;
    before) echo "$before $2 > $work/out_before" ;;
    sort) echo "LC_ALL=C sort -s -t'(' -k2,2nr --parallel=1 $2 > $work/out_sort" ;;
  esac
}

# Writes "name median_wall user sys" lines for the programs on input $1.
time_all() {
  if command -v "$hyperfine" >/dev/null; then
    local args=()
    for p in "${names[@]}"; do args+=(-n "$p" "$(command_of "$p" "$1")"); done
    "$hyperfine" --warmup 1 --runs "$runs" --export-csv "$work/t.csv" "${args[@]}" >/dev/null
    # command,mean,stddev,median,user,system,min,max
    awk -F, 'NR > 1 { print $1, $4, $5, $6 }' "$work/t.csv"
  else
    local TIMEFORMAT='%R %U %S'
    for p in "${names[@]}"; do
      local cmd
      cmd=$(command_of "$p" "$1")
      bash -c "$cmd"  # warm-up
      for ((r = 0; r < runs; ++r)); do { time bash -c "$cmd"; } 2>&1; done |
        sort -n | awk -v p="$p" -v n="$runs" '{ w[NR] = $1; u[NR] = $2; s[NR] = $3 }
          END { m = int((n + 1) / 2); print p, w[m], u[m], s[m] }'
    done
  fi
}

peak_mib() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M bash -c "$(command_of "$1" "$2")" 2>&1 | tail -1 | awk '{ printf "%.1f", $1 / 1024 }'
  else
    echo -
  fi
}

printf '%-10s %-8s %9s %9s %9s %10s %10s %12s\n' lines program wall_s user_s sys_s peak_MiB input_MiB ratio
for n in "${sizes[@]}"; do
  in=$work/in_$n
  "$gen" single "$n" "$in"
  in_mib=$(( $(stat -c %s "$in") / 1048576 ))
  time_all "$in" > "$work/times"
  if [ -n "$before" ] && ! cmp -s "$work/out_setrank" "$work/out_before"; then
    echo "outputs of $setrank and $before differ on $n lines" >&2
    exit 1
  fi
  sort_wall=$(awk '$1 == "sort" { print $2 }' "$work/times")
  before_wall=$(awk '$1 == "before" { print $2 }' "$work/times")
  for p in "${names[@]}"; do
    peak=$(peak_mib "$p" "$in")
    awk -v p="$p" -v n="$n" -v peak="$peak" -v in_mib="$in_mib" -v sw="$sort_wall" -v bw="$before_wall" '
      $1 == p {
        ratio = ""
        if (p == "setrank") {
          ratio = sprintf("%.2f/sort", $2 / sw)
          if (bw != "") ratio = ratio sprintf(" %.2f/before", $2 / bw)
        } else if (p == "before") ratio = sprintf("%.2f/sort", $2 / sw)
        printf "%-10s %-8s %9.3f %9.3f %9.3f %10s %10d %s\n", n, p, $2, $3, $4, peak, in_mib, ratio
      }' "$work/times"
  done
done
