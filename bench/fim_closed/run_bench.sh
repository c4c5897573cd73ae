#!/usr/bin/env bash
# Benchmark of fim_closed on the shared data sets.
#
#   bench/fim_closed/run_bench.sh [DATA_DIR] [REPEATS]
#
# DATA_DIR defaults to ../shared/data relative to the repository root; the
# program is taken from $FIM_CLOSED or build/permsig_brindle_cache/fim_closed.
# Every cell mines all closed itemsets from the minimum support up, writing
# to a file in a fresh temporary folder (removed before every run and at the
# end), as transaction lists (tids) or, in the items cells, as itemsets
# (-f items). For each cell it prints the closed itemsets and bytes written, wall
# and CPU time (best wall of REPEATS runs, default 3), peak memory, and
# microseconds per closed itemset and nanoseconds per written index; where
# a reference time exists, the ratio of the wall time to it and whether the
# counts and sizes agree. Memory: peak_KB is the peak resident size, net_KB
# the same less that of a run on an empty file (the program's fixed part),
# goal_KB four times the data file plus the output buffer.
# PEER_DIR=path (a folder of peer miners) then times the items cells of the
# goals side by side with the faster peer, REPEATS alternating rounds each,
# medians of the paired ratios (bench/side_by_side.sh).
# BENCH_LARGE=1 adds chess at 1000 (tens of GB of output). FIM_THREADS=N
# runs every cell with -t N (0: every core).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
data=${1:-$root/../shared/data}
repeats=${2:-3}
prog=${FIM_CLOSED:-$root/build/permsig_brindle_cache/fim_closed}
[[ -x $prog ]] || { echo "fim_closed not found at $prog (build with -DCMAKE_BUILD_TYPE=Release)" >&2; exit 1; }
for f in mushroom chess retail; do
  [[ -r $data/$f.dat ]] || { echo "missing $data/$f.dat" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (apt-get install -y time)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
out=$tmp/out.txt
buffer_kb=4096  # the miner's output buffer

cells=("mushroom 1" "mushroom 100" "mushroom 812"
       "chess 2000" "chess 1500"
       "retail 100" "retail 20" "retail 5"
       "mushroom 1 items" "chess 2000 items" "retail 20 items" "retail 5 items")
[[ ${BENCH_LARGE:-0} = 1 ]] && cells+=("chess 1000")

# Reference points: wall seconds, closed itemsets, bytes ("-" = not given).
# The items cells compare with a closed miner that writes itemsets only,
# measured on this kind of machine (best wall of 6 runs, output to a file).
declare -A ref_time=([mushroom/1]=0.77 [mushroom/100]=0.34 [chess/2000]=2.6 [retail/20]=4.3
                     [mushroom/1/items]=0.51 [chess/2000/items]=0.044 [retail/20/items]=0.30)
declare -A ref_sets=([mushroom/1]=227699 [mushroom/100]=38371 [chess/2000]=68968 [retail/20]=56412
                     [mushroom/1/items]=227699 [chess/2000/items]=68968 [retail/20/items]=56412)
declare -A ref_bytes=([mushroom/1]=87149679 [chess/2000]=699208034 [retail/20]=21734837)

: > "$tmp/empty.dat"
/usr/bin/time -f "%M" -o "$tmp/base" "$prog" 1 1 "$out" "$tmp/empty.dat"
echo "fim_closed benchmark, $(date -u '+%F %T') UTC, $repeats runs per cell (best wall)"
echo "memory of a run on an empty file: $(cat "$tmp/base") KB"
printf '%-9s %6s %5s %9s %12s %7s %7s %7s %8s %8s %8s %7s %7s %6s %s\n' \
  data minsup form closed bytes wall_s user_s sys_s peak_KB net_KB goal_KB us/set ns/idx ratio check
for cell in "${cells[@]}"; do
  read -r name minsup form <<<"$cell"
  form=${form:-tids}
  file=$data/$name.dat
  n=$(wc -l < "$file")
  best=""
  for ((r = 0; r < repeats; ++r)); do
    rm -f "$out"
    start=$EPOCHREALTIME
    /usr/bin/time -f "%U %S %M" -o "$tmp/t" "$prog" -t "${FIM_THREADS:-1}" -f "$form" "$minsup" "$n" "$out" "$file"
    stop=$EPOCHREALTIME
    read -r user sys peak < "$tmp/t"
    wall=$(awk -v a="$start" -v b="$stop" 'BEGIN{printf "%.3f", b - a}')
    if [[ -z $best ]] || awk -v a="$wall" -v b="${best%% *}" 'BEGIN{exit !(a < b)}'; then
      best="$wall $user $sys $peak"
    fi
  done
  read -r wall user sys peak <<<"$best"
  sets=$(wc -l < "$out")
  bytes=$(stat -c %s "$out")
  if [[ $form = tids ]]; then
    commas=$(tr -cd , < "$out" | wc -c)
    indices=$((commas + sets))
  else
    indices=0
  fi
  goal_kb=$(( 4 * $(stat -c %s "$file") / 1024 + buffer_kb ))
  key=$name/$minsup
  [[ $form = tids ]] || key=$key/$form
  ratio=-; check=-
  if [[ -n ${ref_time[$key]:-} ]]; then
    ratio=$(awk -v a="$wall" -v b="${ref_time[$key]}" 'BEGIN{printf "%.2f", a / b}')
    check=ok
    [[ $sets = "${ref_sets[$key]}" ]] || check="COUNT-DIFFERS(${ref_sets[$key]})"
    [[ -z ${ref_bytes[$key]:-} || $bytes = "${ref_bytes[$key]}" ]] || check="$check,BYTES-DIFFER(${ref_bytes[$key]})"
  fi
  awk -v n="$name" -v m="$minsup" -v f="$form" -v s="$sets" -v b="$bytes" -v w="$wall" -v u="$user" \
      -v y="$sys" -v p="$peak" -v base="$(cat "$tmp/base")" -v g="$goal_kb" -v i="$indices" \
      -v r="$ratio" -v c="$check" 'BEGIN{
    printf "%-9s %6s %5s %9d %12.0f %7.3f %7.2f %7.2f %8d %8d %8d %7.3f %7.2f %6s %s\n",
      n, m, f, s, b, w, u, y, p, p - base, g, (s ? w * 1e6 / s : 0), (i ? w * 1e9 / i : 0), r, c }'
done
rm -f "$out"

if [[ -n ${PEER_DIR:-} ]]; then
  # shellcheck source=bench/side_by_side.sh
  source "$root/bench/side_by_side.sh"
  sbs_tmp=$tmp
  sbs_peer_table "$PEER_DIR" closed "$data" "$repeats" "$prog"
fi
