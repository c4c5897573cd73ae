#!/usr/bin/env bash
# Benchmark of setmine on the shared data sets.
#
#   bench/setmine/run_bench.sh [DATA_DIR] [REPEATS]
#
# DATA_DIR defaults to ../shared/data relative to the repository root; the
# program is taken from $SETMINE or build/setmine/setmine (a Release build).
# Every cell writes the whole collection (in normal form) to a file in a
# fresh temporary folder, removed before every run, as the reference miners
# were measured. For each cell it prints the itemset lines and bytes
# written, wall and CPU time (best wall of REPEATS runs, default 3), peak
# memory, nanoseconds per line, and where a reference exists the ratio of
# the wall time to it and whether the number of itemsets agrees.
# BEFORE=path also runs an earlier setmine binary in the same loop, run for
# run alternating with the current one, and prints its figures and the
# ratio of the two (the machine is noisy: compare binaries only that way).
# PEER_DIR=path (a folder of peer miners) then times the cells of the goals
# side by side with the faster peer writing every frequent itemset, REPEATS
# alternating rounds each, medians of the paired ratios
# (bench/side_by_side.sh).
# THREADS=N runs the current setmine with -t N (the earlier one as it is).
# Needs /usr/bin/time (apt-get install -y time).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
data=${1:-$root/../shared/data}
repeats=${2:-3}
prog=${SETMINE:-$root/build/setmine/setmine}
before=${BEFORE:-}
threads=${THREADS:+-t $THREADS}
[[ -x $prog ]] || { echo "setmine not found at $prog (build with -DCMAKE_BUILD_TYPE=Release)" >&2; exit 1; }
[[ -z $before || -x $before ]] || { echo "BEFORE=$before is not a program" >&2; exit 1; }
for f in mushroom chess retail; do
  [[ -r $data/$f.dat ]] || { echo "missing $data/$f.dat" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (apt-get install -y time)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
out=$tmp/out.txt

# name, theta, options
cells=("mushroom 0.05" "chess 0.6" "retail 0.001"
       "mushroom 0.05 -j" "chess 0.6 -j" "retail 0.001 -j"
       "mushroom 0.03" "chess 0.5" "retail 0.0005"
       "mushroom 0.05 -s 8124 -e 0.01" "retail 0.001 -s 20000 -e 0.0002")

# Reference points: wall seconds of well-known miners writing every
# frequent itemset with its support (best of 3, output to a file, on this
# kind of machine), and the itemsets with the empty one.
declare -A ref_time=([mushroom/0.05]=0.12 [chess/0.6]=0.040 [retail/0.001]=0.15)
declare -A ref_sets=([mushroom/0.05]=1907216 [chess/0.6]=254945 [retail/0.001]=7590)

# Best wall of $repeats runs of "$@" > $out: "wall user sys peak_KB".
best_run() {
  local best="" wall user sys peak start stop
  for ((r = 0; r < repeats; ++r)); do
    rm -f "$out"
    start=$EPOCHREALTIME
    /usr/bin/time -f "%U %S %M" -o "$tmp/t" "$@" > "$out"
    stop=$EPOCHREALTIME
    read -r user sys peak < "$tmp/t"
    wall=$(awk -v a="$start" -v b="$stop" 'BEGIN{printf "%.3f", b - a}')
    if [[ -z $best ]] || awk -v a="$wall" -v b="${best%% *}" 'BEGIN{exit !(a < b)}'; then
      best="$wall $user $sys $peak"
    fi
  done
  echo "$best"
}

echo "setmine benchmark, $(date -u '+%F %T') UTC, $repeats runs per cell (best wall)${threads:+, $threads}"
printf '%-9s %7s %-22s %9s %11s %7s %7s %7s %8s %7s %6s %s\n' \
  data theta options itemsets bytes wall_s user_s sys_s peak_KB ns/line ratio check
for cell in "${cells[@]}"; do
  read -r name theta options <<<"$cell"
  file=$data/$name.dat
  # shellcheck disable=SC2086
  read -r wall user sys peak <<<"$(best_run "$prog" $threads $options "$theta" "$file")"
  sets=$(head -n 1 "$out" | sed -n 's/^# size: //p')
  bytes=$(stat -c %s "$out")
  key=$name/$theta
  ratio=-; check=-
  if [[ -z $options && -n ${ref_time[$key]:-} ]]; then
    ratio=$(awk -v a="$wall" -v b="${ref_time[$key]}" 'BEGIN{printf "%.2f", a / b}')
    check=ok
    [[ $sets = "${ref_sets[$key]}" ]] || check="COUNT-DIFFERS(${ref_sets[$key]})"
  fi
  awk -v n="$name" -v t="$theta" -v o="${options:--}" -v s="$sets" -v b="$bytes" -v w="$wall" \
      -v u="$user" -v y="$sys" -v p="$peak" -v r="$ratio" -v c="$check" 'BEGIN{
    printf "%-9s %7s %-22s %9d %11.0f %7.3f %7.2f %7.2f %8d %7.1f %6s %s\n",
      n, t, o, s, b, w, u, y, p, (s ? w * 1e9 / s : 0), r, c }'
  if [[ -n $before ]]; then
    # Alternate the two binaries run for run, best of each.
    best_now="" best_then=""
    for ((r = 0; r < repeats; ++r)); do
      for which in now then; do
        bin=$prog; topt=$threads
        [[ $which = then ]] && bin=$before && topt=
        repeats_saved=$repeats; repeats=1
        # shellcheck disable=SC2086
        res=$(best_run "$bin" $topt $options "$theta" "$file")
        repeats=$repeats_saved
        w=${res%% *}
        if [[ $which = now ]]; then
          [[ -z $best_now ]] || awk -v a="$w" -v b="$best_now" 'BEGIN{exit !(a < b)}' && best_now=$w
        else
          [[ -z $best_then ]] || awk -v a="$w" -v b="$best_then" 'BEGIN{exit !(a < b)}' && best_then=$w
        fi
      done
    done
    awk -v a="$best_now" -v b="$best_then" \
      'BEGIN{printf "          side by side: now %.3f s, before %.3f s, now/before %.2f\n", a, b, a / b}'
  fi
done
rm -f "$out"

if [[ -n ${PEER_DIR:-} ]]; then
  # shellcheck source=bench/side_by_side.sh
  source "$root/bench/side_by_side.sh"
  sbs_tmp=$tmp
  sbs_peer_table "$PEER_DIR" frequent "$data" "$repeats" "$prog"
fi
