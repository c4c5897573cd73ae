#!/usr/bin/env bash
# setcode table against a plain python3 script doing the same encoding with
# the csv module (python_encode.py), side by side in one run, on a generated
# CSV of ROWS rows (default 1000000) and 20 columns (gen_table.py):
# `setcode table -c class=yes -b 5`, alternating runs (setcode, python,
# setcode, ...), the median of the paired wall-time ratios. Goal: at most
# 0.2. The two must write the same PREFIX.dat and PREFIX.labels. Peak
# memory of each comes from /usr/bin/time when it is installed.
#   [RUNS=n] [ROWS=n] bench/setcode/run_bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
runs=${RUNS:-5}
rows=${ROWS:-1000000}
setcode=$build/setcode/setcode
[ -x "$setcode" ] || { echo "build $build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/gen_table.py" "$rows" > "$work/table.csv"
echo "table: $rows rows, 20 columns, $(stat -c %s "$work/table.csv") bytes"

seconds() {  # runs "$@" quietly; prints its wall seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
ratios=()
for ((i = 0; i < runs; i++)); do
  a=$(seconds "$setcode" table -c class=yes -b 5 "$work/table.csv" "$work/a")
  b=$(seconds python3 "$here/python_encode.py" class yes 5 "$work/table.csv" "$work/b")
  r=$(echo "$a / $b" | bc -l)
  printf 'pair %d: setcode %.3f s, python %.3f s, ratio %.4f\n' "$i" "$a" "$b" "$r"
  ratios+=("$r")
done
cmp "$work/a.dat" "$work/b.dat" && cmp "$work/a.labels" "$work/b.labels" ||
  { echo "the two encodings differ" >&2; exit 1; }
median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "median of the paired ratios (setcode / python): $median (goal: at most 0.2)"
if [ -x /usr/bin/time ]; then
  for who in setcode python; do
    if [ $who = setcode ]; then cmd=("$setcode" table -c class=yes -b 5 "$work/table.csv" "$work/a")
    else cmd=(python3 "$here/python_encode.py" class yes 5 "$work/table.csv" "$work/b"); fi
    /usr/bin/time -f "$who peak resident: %M KB" "${cmd[@]}" 2>&1 >/dev/null | grep 'peak resident'
  done
fi
