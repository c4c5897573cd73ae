#!/usr/bin/env bash
# setrank as a whole program against a comparable job of the system's sort,
# side by side in one run, on generated plain collections of 10^6 and 10^7
# itemset lines, output to a file.
#   bench/setrank/run.sh [BUILD_DIR] [SIZES...]
# BUILD_DIR must be configured with -DBUILD_BENCH=ON (for gen_collections).
set -euo pipefail
build=${1:-build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000000 10000000)
setrank=$build/setrank/setrank
gen=$build/bench/gen/gen_collections
for tool in hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { apt-get update -qq && apt-get install -y -qq hyperfine time; }
done
[ -x "$setrank" ] && [ -x "$gen" ] || { echo "build $build with -DBUILD_BENCH=ON first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-10s %-8s %9s %9s %9s %10s %10s\n' lines program wall_s user_s sys_s peak_MiB input_MiB
for n in "${sizes[@]}"; do
  in=$work/in_$n
  "$gen" single "$n" "$in"
  in_mib=$(( $(stat -c %s "$in") / 1048576 ))
  hyperfine --warmup 1 --runs 3 --export-csv "$work/t.csv" \
    -n setrank "$setrank $in > $work/out_setrank" \
    -n sort "LC_ALL=C sort -s -t'(' -k2,2nr --parallel=1 $in > $work/out_sort" >/dev/null
  for prog in setrank sort; do
    if [ $prog = setrank ]; then cmd=("$setrank" "$in"); else cmd=(env LC_ALL=C sort -s -t'(' -k2,2nr --parallel=1 "$in"); fi
    peak_kib=$(/usr/bin/time -f %M "${cmd[@]}" 2>&1 >/dev/null | tail -1)
    awk -F, -v p=$prog -v n="$n" -v peak="$peak_kib" -v in_mib="$in_mib" \
      '$1==p { printf "%-10s %-8s %9.3f %9.3f %9.3f %10.1f %10d\n", n, p, $2, $5, $6, peak/1024, in_mib }' "$work/t.csv"
  done
done
