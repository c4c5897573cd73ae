#!/usr/bin/env bash
# The goals of the parallel miners in one run: permsig on retail x10 and
# mushroom against an earlier build, fim_closed -f items and setmine against
# the faster peer miner, every row side by side (bench/side_by_side.sh), then
# the goals table filled in.
#
#   bench/run_goals.sh [-n PAIRS] [-b BEFORE] [-p PEER_DIR] [-s SECTIONS] BUILD_DIR [DATA_DIR]
#
# BUILD_DIR (a Release build) holds permsig/permsig,
# permsig_brindle_cache/fim_closed and setmine/setmine; DATA_DIR (default
# ../shared/data from the repository root) mushroom, chess and retail.
# -n PAIRS: alternating rounds per row (default 7; 1 or 2 for a quick check).
# -b BEFORE (or $BEFORE): an earlier build dir, the "today" column: each row
#   runs its programs too, in the same rounds; without it permsig's -t 1 rows
#   are left out.
# -p PEER_DIR (or $PEER_DIR): a folder of peer miners (e.g.
#   ../shared/peers/bin); without it the fim_closed and setmine rows are left
#   out. The faster peer of each cell comes from a first round of up to 3
#   pairs of the peers alone.
# -s SECTIONS: a comma-separated subset of permsig,fim_closed,setmine.
# Every program writes to fresh files in a temporary folder, removed after
# every run; permsig runs in a folder beside permsig_brindle_cache/fim_closed
# (its own build's miner). Retail x10 (retail.dat ten times, 881,620
# transactions) and its labels are made in that folder. A fim_closed or
# setmine that does not take -t runs without it, with a note.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pairs=${PAIRS:-7}
before=${BEFORE:-}
peer_dir=${PEER_DIR:-}
sections=permsig,fim_closed,setmine
usage() { echo "usage: $(sed -n '7s/^# *//p' "$0")" >&2; exit 2; }
while getopts n:b:p:s:h opt; do
  case $opt in
    n) pairs=$OPTARG ;;
    b) before=$OPTARG ;;
    p) peer_dir=$OPTARG ;;
    s) sections=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
(($# >= 1 && $# <= 2)) || usage
[[ $pairs =~ ^[1-9][0-9]*$ ]] || { echo "error: -n takes a positive whole number" >&2; exit 2; }
build=$(cd "$1" && pwd)
data=$(cd "${2:-$root/../shared/data}" && pwd)
[[ -z $before ]] || before=$(cd "$before" && pwd)
[[ -z $peer_dir ]] || peer_dir=$(cd "$peer_dir" && pwd)
wants() { [[ ,$sections, = *,$1,* ]]; }

builds=("$build")
[[ -z $before ]] || builds+=("$before")
for dir in "${builds[@]}"; do
  for f in permsig/permsig permsig_brindle_cache/fim_closed setmine/setmine; do
    [[ -x $dir/$f ]] || { echo "error: missing $dir/$f" >&2; exit 1; }
  done
done
for f in mushroom.dat mushroom.labels chess.dat retail.dat; do
  [[ -r $data/$f ]] || { echo "error: missing $data/$f" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "error: needs /usr/bin/time (apt-get install -y time)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck source=bench/side_by_side.sh
source "$root/bench/side_by_side.sh"
sbs_tmp=$tmp
begin=$SECONDS
notes=()
declare -A row_today=() row_now=() row_met=()
# ratio_range FILE COLUMN: "min to max" of a column of a cell file.
ratio_range() { awk -v c="$2" '{ v = $c; if (NR == 1 || v < lo) lo = v; if (NR == 1 || v > hi) hi = v }
                END { if (NR) printf "%.2f to %.2f", lo, hi; else printf "-" }' "$1"; }
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }
# met_of KEY FILE COLUMN GOAL: whether the largest ratio of the counted
# cells is at most GOAL, unless the row already failed (counts differ).
met_of() {
  if [[ -n ${row_met[$1]:-} ]]; then return 0; fi
  row_met[$1]=-
  [[ -s $2 ]] || return 0
  row_met[$1]=no
  if below "$(ratio_range "$2" "$3" | sed 's/.* //')" "$4"; then row_met[$1]=yes; fi
}

echo "goals run, $(date -u '+%F %T') UTC, $pairs alternating rounds per row"
echo "build: $build"
echo "before: ${before:-(none)}"
echo "peers: ${peer_dir:-(none)}"
echo "data: $data"

# permsig: each row the new build against BEFORE, both run in their own
# layout; the results (seed block to the minimum p-values) must agree.
if wants permsig; then
  for who in new before; do
    dir=$build
    if [[ $who = before ]]; then [[ -n $before ]] || continue; dir=$before; fi
    mkdir -p "$tmp/$who/run" "$tmp/$who/permsig_brindle_cache"
    ln -s "$dir/permsig_brindle_cache/fim_closed" "$tmp/$who/permsig_brindle_cache/fim_closed"
  done
  sbs_retail_x10 "$data" "$tmp"
  x10=(100 0.05 300 "$tmp/retail_x10.labels" "$tmp/retail_x10.dat" r.tmp 0)
  m3=(1000 0.05 10 "$data/mushroom.labels" "$data/mushroom.dat" m.tmp 0)
  m4=(10000 0.05 10 "$data/mushroom.labels" "$data/mushroom.dat" m.tmp 0)
  declare -A wall=() peak=() ratio=() same=()
  echo
  echo "permsig, median wall (largest peak of the process or its miner, MB = 2^20 bytes)"
  printf '%-37s %9s %8s %9s %8s %10s  %s\n' run new_s new_MB before_s before_MB new/before "results agree"
  # permsig_row KEY WARM LABEL THREADS ARGS...
  permsig_row() {
    local key=$1 warm=$2 label=$3 t=$4
    shift 4
    sbs_side ps_new "$tmp/new/run" sbs_permsig_results "$build/permsig/permsig" -t "$t" "$@"
    local sides=(ps_new)
    if [[ -n $before ]]; then
      sbs_side ps_before "$tmp/before/run" sbs_permsig_results "$before/permsig/permsig" -t "$t" "$@"
      sides+=(ps_before)
    fi
    sbs_alternate "$pairs" "$warm" "${sides[@]}"
    wall[$key]=$(sbs_wall ps_new)
    peak[$key]=$(sbs_peak_mb ps_new)
    local b=- bm=- r=- agree=-
    if [[ -n $before ]]; then
      b=$(sbs_wall ps_before) bm=$(sbs_peak_mb ps_before) r=$(sbs_ratio ps_new ps_before)
      agree=$(sbs_agree "${sides[@]}")
      wall[$key.before]=$b peak[$key.before]=$bm ratio[$key]=$r same[$key]=$agree
    fi
    [[ $agree = [-y]* ]] || notes+=("permsig $label -t $t: the results of the two builds differ")
    printf '%-37s %9s %8s %9s %8s %10s  %s\n' "$label -t $t" "${wall[$key]}" "${peak[$key]}" "$b" "$bm" "$r" "$agree"
  }
  permsig_row x10 0 "retail x10 J=100 sigma_lamp=300" 0 "${x10[@]}"
  cp "$tmp/ps_new.profile" "$tmp/x10.profile"
  permsig_row m3 1 "mushroom J=1000 sigma_lamp=10" 0 "${m3[@]}"
  permsig_row m4 1 "mushroom J=10^4 sigma_lamp=10" 0 "${m4[@]}"
  if [[ -n $before ]]; then
    permsig_row x10_1 0 "retail x10 J=100 sigma_lamp=300" 1 "${x10[@]}"
    permsig_row m3_1 1 "mushroom J=1000 sigma_lamp=10" 1 "${m3[@]}"
    permsig_row m4_1 1 "mushroom J=10^4 sigma_lamp=10" 1 "${m4[@]}"
  fi
  echo "where the time goes in the new retail x10 -t 0 run (its last run's profile, CPU seconds; mining = the miner's):"
  awk '
    /^Total execution time:/                      { total = $4 }
    /^\t Mining time:/                            { mining = $3 }
    /^\t File I\/O time:/                         { fileio = $4 }
    /^\t Time computing cell-counts and P-values:/ { counting = $6 }
    /^Peak memory consumption:/                   { self = $4 / 1024 }
    /^Peak memory consumption of children/        { child = $7 / 1024 }
    END { printf "  total %.2f s: mining %.2f s, reading the miner'"'"'s output %.2f s, counting and p-values %.2f s; peak %.0f MB, the miner'"'"'s %.0f MB\n",
                 total, mining, fileio, counting, self, child }' "$tmp/x10.profile"

  # The table's permsig rows: the goal in seconds (and MB).
  permsig_cell() {  # KEY GOAL_S [GOAL_MB]
    local now="${wall[$1]} s" today=- met=no
    [[ -z ${3:-} ]] || now+=", peak ${peak[$1]} MB"
    if [[ -n ${wall[$1.before]:-} ]]; then
      today="${wall[$1.before]} s"
      [[ -z ${3:-} ]] || today+=", peak ${peak[$1.before]} MB"
      now+=" (${ratio[$1]} of today)"
    fi
    below "${wall[$1]}" "$2" && { [[ -z ${3:-} ]] || below "${peak[$1]}" "$3"; } && met=yes
    [[ ${same[$1]:-yes} = yes ]] || met="no (results differ)"
    row_today[$1]=$today row_now[$1]=$now row_met[$1]=$met
  }
  permsig_cell x10 4 1024
  permsig_cell m3 0.35
  permsig_cell m4 0.5
  if [[ -n $before ]]; then
    row_today[t1]="${wall[x10_1.before]} s, ${wall[m3_1.before]} s, ${wall[m4_1.before]} s"
    row_now[t1]="${ratio[x10_1]}, ${ratio[m3_1]}, ${ratio[m4_1]} of today"
    row_met[t1]=yes
    for k in x10_1 m3_1 m4_1; do below "${ratio[$k]}" 1.02 || row_met[t1]=no; done
    for k in x10_1 m3_1 m4_1; do [[ ${same[$k]} = yes ]] || row_met[t1]="no (results differ)"; done
    notes+=("permsig -t 1: met when each median ratio is at most 1.02 (on a loaded machine two copies of one binary can differ by more)")
  else
    row_now[t1]="left out: no BEFORE"
  fi
fi

# Which -t a program takes: "-t N" when it runs with -t, else nothing.
threads_of() {  # PROG closed|frequent N
  if sbs_takes_threads "$1" "$2"; then echo "-t $3"; fi
}

# fim_closed -f items -t 0 (and BEFORE's) against the faster peer; a cell
# counts when that peer takes at least 0.1 s.
if wants fim_closed && [[ -n $peer_dir ]]; then
  fim=$build/permsig_brindle_cache/fim_closed
  read -ra fim_t <<<"$(threads_of "$fim" closed 0)"
  [[ ${#fim_t[@]} -gt 0 ]] || notes+=("fim_closed takes no -t yet: its row ran without -t (one thread)")
  sides=(fim_new) labels=(fim_closed)
  [[ -z $before ]] || { sides+=(fim_before) labels+=(before); }
  echo
  echo "fim_closed -f items ${fim_t[*]:-(without -t)} against the faster peer (median wall, median of the paired ratios)"
  sbs_cell_header "${labels[@]}"
  : > "$tmp/fim.cells"
  for cell in "${sbs_closed_cells[@]}"; do
    read -r name k <<<"$cell"
    file=$data/$name.dat
    n=$(wc -l < "$file")
    sbs_side fim_new "$tmp" sbs_lines_of_output "$fim" "${fim_t[@]}" -f items "$k" "$n" @OUT@ "$file"
    if [[ -n $before ]]; then
      read -ra before_t <<<"$(threads_of "$before/permsig_brindle_cache/fim_closed" closed 0)"
      sbs_side fim_before "$tmp" sbs_lines_of_output "$before/permsig_brindle_cache/fim_closed" "${before_t[@]}" \
        -f items "$k" "$n" @OUT@ "$file"
    fi
    sbs_peer_cell "$peer_dir" closed "$file" "$k" "$pairs" "${sides[@]}"
    sbs_cell_line "$cell" "${sides[@]}" | tee "$tmp/line"
    if below 0.1 "$(sbs_wall "$sbs_faster")"; then
      echo "${cell/ /_} $(sbs_ratio fim_new "$sbs_faster") $([[ -z $before ]] || sbs_ratio fim_before "$sbs_faster")" >> "$tmp/fim.cells"
    fi
    grep -q ' yes [0-9]*$' "$tmp/line" || { notes+=("fim_closed $cell: the itemset counts differ"); row_met[fim]="no (counts differ)"; }
  done
  counted=$(cut -d ' ' -f 1 "$tmp/fim.cells" | tr _ ' ' | paste -sd, - | sed 's/,/, /g')
  echo "cells that count (the faster peer takes >= 0.1 s): ${counted:-none}"
  row_now[fim]="$(ratio_range "$tmp/fim.cells" 2) (${fim_t[*]:-no -t}; $(wc -l < "$tmp/fim.cells") of 7 cells)"
  row_today[fim]=-
  [[ -z $before ]] || row_today[fim]=$(ratio_range "$tmp/fim.cells" 3)
  met_of fim "$tmp/fim.cells" 2 0.35
fi

# setmine -t 1 and -t 0 (and BEFORE's) against the faster peer writing
# every frequent itemset; with no -t one run serves both rows.
if wants setmine && [[ -n $peer_dir ]]; then
  # setmine_sides WHO PROG: the sides of one build, their names in
  # sm_sides, the side of each row in sm_t1_of/sm_t0_of.
  declare -A sm_t1_of=() sm_t0_of=()
  sm_sides=() sm_labels=()
  setmine_sides() {
    if sbs_takes_threads "$2" frequent; then
      sm_sides+=("sm_$1_t1" "sm_$1_t0") sm_labels+=("$1_t1" "$1_t0")
      sm_t1_of[$1]=sm_$1_t1 sm_t0_of[$1]=sm_$1_t0
    else
      [[ $1 != new ]] || notes+=("setmine takes no -t yet: both its rows are the same runs without -t (one thread)")
      sm_sides+=("sm_$1") sm_labels+=("$1")
      sm_t1_of[$1]=sm_$1 sm_t0_of[$1]=sm_$1
    fi
  }
  setmine_sides new "$build/setmine/setmine"
  [[ -z $before ]] || setmine_sides before "$before/setmine/setmine"
  echo
  echo "setmine against the faster peer (median wall, median of the paired ratios)"
  sbs_cell_header "${sm_labels[@]}"
  : > "$tmp/sm.cells"
  for cell in "${sbs_frequent_cells[@]}"; do
    read -r name theta <<<"$cell"
    file=$data/$name.dat
    for who in new before; do
      dir=$build
      if [[ $who = before ]]; then [[ -n $before ]] || continue; dir=$before; fi
      if [[ ${sm_t1_of[$who]} = "${sm_t0_of[$who]}" ]]; then
        sbs_side "${sm_t1_of[$who]}" "$tmp" sbs_itemsets_of_stdout "$dir/setmine/setmine" "$theta" "$file"
      else
        sbs_side "${sm_t1_of[$who]}" "$tmp" sbs_itemsets_of_stdout "$dir/setmine/setmine" -t 1 "$theta" "$file"
        sbs_side "${sm_t0_of[$who]}" "$tmp" sbs_itemsets_of_stdout "$dir/setmine/setmine" -t 0 "$theta" "$file"
      fi
    done
    sbs_peer_cell "$peer_dir" frequent "$file" "$theta" "$pairs" "${sm_sides[@]}"
    sbs_cell_line "$cell" "${sm_sides[@]}" | tee "$tmp/line"
    counts=0
    below 0.1 "$(sbs_wall "$sbs_faster")" && counts=1
    # cell, counts, new -t 1, new -t 0, before -t 1, before -t 0 (ratios)
    line="${cell/ /_} $counts $(sbs_ratio "${sm_t1_of[new]}" "$sbs_faster") $(sbs_ratio "${sm_t0_of[new]}" "$sbs_faster")"
    [[ -z $before ]] || line+=" $(sbs_ratio "${sm_t1_of[before]}" "$sbs_faster") $(sbs_ratio "${sm_t0_of[before]}" "$sbs_faster")"
    echo "$line" >> "$tmp/sm.cells"
    grep -q ' yes [0-9]*$' "$tmp/line" || { notes+=("setmine $cell: the itemset counts differ"); row_met[sm]="no (counts differ)"; }
  done
  awk '$2 == 1' "$tmp/sm.cells" > "$tmp/sm0.cells"
  counted=$(cut -d ' ' -f 1 "$tmp/sm0.cells" | tr _ ' ' | paste -sd, - | sed 's/,/, /g')
  echo "cells that count for -t 0 (the faster peer takes >= 0.1 s): ${counted:-none}"
  row_now[sm1]="$(ratio_range "$tmp/sm.cells" 3)"
  row_now[sm0]="$(ratio_range "$tmp/sm0.cells" 4) ($(wc -l < "$tmp/sm0.cells") of 6 cells)"
  row_today[sm1]=- row_today[sm0]=-
  if [[ -n $before ]]; then
    row_today[sm1]=$(ratio_range "$tmp/sm.cells" 5)
    row_today[sm0]=$(ratio_range "$tmp/sm0.cells" 6)
  fi
  row_met[sm1]=${row_met[sm]:-} row_met[sm0]=${row_met[sm]:-}
  met_of sm1 "$tmp/sm.cells" 3 1.0
  met_of sm0 "$tmp/sm0.cells" 4 0.4
fi
[[ -n $peer_dir ]] || notes+=("no PEER_DIR: the fim_closed and setmine rows were left out")

echo
echo "| run | today | now | goal | met |"
echo "|---|---|---|---|---|"
row() {  # KEY RUN GOAL
  [[ -n ${row_now[$1]:-} ]] || return 0
  echo "| $2 | ${row_today[$1]:--} | ${row_now[$1]} | $3 | ${row_met[$1]:--} |"
}
row x10 "permsig retail x10, J = 100, sigma_lamp 300, \`-t 0\`" "<= 4 s, peak <= 1 GB"
row m3 "permsig mushroom J = 1000, sigma_lamp 10, \`-t 0\`" "<= 0.35 s"
row m4 "permsig mushroom J = 10^4, sigma_lamp 10, \`-t 0\`" "<= 0.5 s"
row t1 "permsig, same runs, \`-t 1\`" "no slower than today"
row fim "\`fim_closed -f items -t 0\`, cells whose faster peer takes >= 0.1 s" "<= 0.35"
row sm1 "\`setmine -t 1\`, every cell" "<= 1.0"
row sm0 "\`setmine -t 0\`, cells whose faster peer takes >= 0.1 s" "<= 0.4"
for note in "${notes[@]}"; do echo "- $note"; done
echo "($pairs rounds per row, $((SECONDS - begin)) s in all)"
