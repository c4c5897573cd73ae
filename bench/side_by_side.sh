# shellcheck shell=bash disable=SC2034,SC2086,SC2154,SC2178
# (the cells and sbs_tmp are shared with the scripts that source this; the
# lists of figures are words, split on purpose where they are unquoted)
# Whole-program runs side by side, for the benchmark scripts (sourced, not run).
#
# A side is a named command with the folder it runs in and a check of what it
# wrote (sbs_side). sbs_alternate runs its sides in turn, A B C A B C ..., for
# a number of rounds, each run with its standard output and its output file
# fresh in the temporary folder and removed right after the run; it keeps each
# run's wall time (the shell's clock), peak resident memory (/usr/bin/time: the
# larger of the process and its largest child) and the check's fingerprint.
# The machine is shared and noisy: quote medians of the rounds' paired ratios
# (sbs_ratio), never single runs.
#
# Also here, for every script: the peer miners' command lines (a folder of
# single-threaded miners that all take the same options) with the faster peer
# of a cell chosen by a first round, the sets of cells the goals name, and
# retail repeated ten times with labels from a fixed rule.
#
# REQUIRES: sbs_tmp names a private temporary folder; /usr/bin/time exists.

declare -gA sbs_dir=() sbs_check=() sbs_walls=() sbs_peaks=() sbs_prints=()

# Defines side NAME (a shell identifier): run in DIR, fingerprint by the
# function CHECK (called with the side's output file and standard output
# file), command CMD...; an argument "@OUT@" stands for the output file.
sbs_side() {  # NAME DIR CHECK CMD...
  local name=$1
  sbs_dir[$name]=$2
  sbs_check[$name]=$3
  shift 3
  declare -ga "sbs_cmd_$name"
  local -n cmd=sbs_cmd_$name
  cmd=("$@")
}

# One run of side NAME, its figures appended to the side's lists. A failed
# run ends the script: its figures would mean nothing.
sbs_run() {  # NAME
  local name=$1
  local -n cmd=sbs_cmd_$name
  local out=$sbs_tmp/$name.out std=$sbs_tmp/$name.stdout
  local args=("${cmd[@]//@OUT@/$out}")
  local start stop status=0
  rm -f "$out" "$std"
  pushd "${sbs_dir[$name]}" > /dev/null || exit 1
  start=${EPOCHREALTIME/[.,]/}
  /usr/bin/time -f %M -o "$sbs_tmp/peak" "${args[@]}" > "$std" 2> "$sbs_tmp/stderr" || status=$?
  stop=${EPOCHREALTIME/[.,]/}
  popd > /dev/null || exit 1
  if ((status != 0)); then
    echo "error: exit status $status of: ${args[*]}" >&2
    head -n 5 "$sbs_tmp/stderr" >&2
    exit 1
  fi
  sbs_walls[$name]+=" $((stop - start))"
  sbs_peaks[$name]+=" $(tail -n 1 "$sbs_tmp/peak")"
  sbs_prints[$name]+=" $("${sbs_check[$name]}" "$out" "$std")"
  rm -f "$out" "$std"
}

# ROUNDS rounds of one run of each side in turn, after WARM untimed rounds.
sbs_alternate() {  # ROUNDS WARM NAME...
  local rounds=$1 warm=$2 name r
  shift 2
  for ((r = 0; r < warm; ++r)); do
    for name; do sbs_run "$name"; done
  done
  for name; do sbs_walls[$name]=""; sbs_peaks[$name]=""; sbs_prints[$name]=""; done
  for ((r = 0; r < rounds; ++r)); do
    for name; do sbs_run "$name"; done
  done
}

sbs_median() {  # numbers on standard input
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The median wall time of side NAME in seconds, its largest peak in MB.
sbs_wall() {  # NAME
  printf '%s\n' ${sbs_walls[$1]} | sbs_median | awk '{ printf "%.3f", $1 / 1e6 }'
}
sbs_peak_mb() {  # NAME
  printf '%s\n' ${sbs_peaks[$1]} | sort -n | tail -n 1 | awk '{ printf "%.0f", $1 / 1024 }'
}

# The median over the rounds of A's wall time over B's.
sbs_ratio() {  # A B
  paste -d ' ' <(printf '%s\n' ${sbs_walls[$1]}) <(printf '%s\n' ${sbs_walls[$2]}) |
    awk '{ print $1 / $2 }' | sbs_median | awk '{ printf "%.3f", $1 }'
}

# "yes" when every run of the sides gave the same fingerprint, else the
# fingerprints of each side.
sbs_agree() {  # NAME...
  local name all=""
  for name; do all+=${sbs_prints[$name]}; done
  if [[ $(printf '%s\n' $all | sort -u | wc -l) = 1 ]]; then
    echo yes
  else
    for name; do printf 'DIFFER %s:%s ' "$name" "$(printf '%s\n' ${sbs_prints[$name]} | sort -u | paste -sd, -)"; done
  fi
}

# Fingerprints: the lines of an output file (one per itemset for the peers
# and fim_closed -f items); the itemset lines of a plain setmine collection
# on standard output (its header lines end without a support in
# parentheses); a digest of permsig's results (the seed block to the end of
# the minimum p-values), its profile kept in the side's .profile file.
sbs_lines_of_output() { wc -l < "$1"; }
sbs_itemsets_of_stdout() {
  echo $(($(wc -l < "$2") - $(head -n 8 "$2" | grep -vc ')$')))
}
sbs_permsig_results() {
  sed -n '/^CODE PROFILING/,$p' "$2" > "${2%.stdout}.profile"
  sed -n '/^RANDOM SEED/,/^CODE PROFILING/p' "$2" | md5sum | cut -c 1-12
}

# Whether PROG (a fim_closed or a setmine) takes -t: a run with -t 1 on a
# two-transaction file succeeds.
sbs_takes_threads() {  # PROG closed|frequent
  printf '1 2\n2\n' > "$sbs_tmp/probe.dat"
  if [[ $2 = closed ]]; then
    "$1" -t 1 1 2 "$sbs_tmp/probe.out" "$sbs_tmp/probe.dat" > /dev/null 2>&1
  else
    "$1" -t 1 0.5 "$sbs_tmp/probe.dat" > /dev/null 2>&1
  fi
  local status=$?
  rm -f "$sbs_tmp/probe.dat" "$sbs_tmp/probe.out"
  return $status
}

# ceil(THETA * N) for a decimal THETA such as 0.0005, exactly: the absolute
# support a peer is given for setmine's THETA.
sbs_support() {  # THETA N
  local whole=${1%%.*} frac="" scale=1
  [[ $1 = *.* ]] && frac=${1#*.}
  while [[ ${#scale} -le ${#frac} ]]; do scale+=0; done
  local num=$((10#${whole:-0} * scale + 10#${frac:-0}))
  echo $(((num * $2 + scale - 1) / scale))
}

# The cells of the goals: fim_closed -f items at absolute supports, setmine
# at frequencies ("data support").
sbs_closed_cells=("mushroom 1" "mushroom 100" "chess 2000" "chess 1500"
                  "retail 100" "retail 20" "retail 5")
sbs_frequent_cells=("mushroom 0.05" "mushroom 0.03" "chess 0.6" "chess 0.5"
                    "retail 0.001" "retail 0.0005")

# The peers: every executable in the folder. Side "peer_I" mines the
# closed (-tc) or all frequent (-ts) itemsets of DATA at absolute support K
# with their supports; -S-N keeps an itemset held by every transaction and
# -m0 admits the empty one, so that their counts are the toolkit's.
sbs_peer_sides() {  # PEER_DIR c|s K N DATA
  local i=0 prog
  sbs_peer_names=()
  for prog in "$1"/*; do
    [[ -f $prog && -x $prog ]] || continue
    sbs_side "peer_$i" "$sbs_tmp" sbs_lines_of_output "$prog" "-t$2" "-s-$3" "-S-$4" -m0 "-v (%a)" "$5" @OUT@
    sbs_peer_names+=("${prog##*/}")
    i=$((i + 1))
  done
  ((i > 0)) || { echo "error: no peer miner in $1" >&2; exit 1; }
}

# The first round: PAIRS alternating runs of every peer side; sets
# sbs_faster to the side with the smallest median wall time.
sbs_choose_peer() {  # PAIRS
  local sides=() i
  for i in "${!sbs_peer_names[@]}"; do sides+=("peer_$i"); done
  sbs_alternate "$1" 0 "${sides[@]}"
  sbs_faster=${sides[0]}
  for i in "${sides[@]}"; do
    if awk -v a="$(sbs_wall "$i")" -v b="$(sbs_wall "$sbs_faster")" 'BEGIN { exit !(a < b) }'; then
      sbs_faster=$i
    fi
  done
  sbs_faster_name=${sbs_peer_names[${sbs_faster#peer_}]}
}

# A cell against the peers: the peer sides for DATA at SUPPORT (absolute
# for closed, a frequency for frequent), the faster of them from a first
# round of min(3, ROUNDS) pairs, then ROUNDS rounds of SIDE... and that peer
# after one untimed round (the peers have had theirs in the first round).
sbs_peer_cell() {  # PEER_DIR closed|frequent DATA SUPPORT ROUNDS SIDE...
  local dir=$1 kind=$2 data=$3 k=$4 rounds=$5 n
  shift 5
  n=$(wc -l < "$data")
  if [[ $kind = closed ]]; then
    sbs_peer_sides "$dir" c "$k" "$n" "$data"
  else
    sbs_peer_sides "$dir" s "$(sbs_support "$k" "$n")" "$n" "$data"
  fi
  sbs_choose_peer $((rounds < 3 ? rounds : 3))
  sbs_alternate "$rounds" 1 "$@" "$sbs_faster"
}

# The lines of a table of peer cells: a header naming the sides, then per
# cell the faster peer with its median wall time, each side's median wall
# time and median ratio to that peer, and whether every run's itemset count
# was the same (and the count).
sbs_cell_header() {  # LABEL...
  local label
  printf '%-16s %-10s %7s' cell peer peer_s
  for label; do printf ' %13s %7s' "${label}_s" ratio; done
  printf '  counts agree\n'
}
sbs_cell_line() {  # CELL SIDE...
  local side
  printf '%-16s %-10s %7s' "$1" "$sbs_faster_name" "$(sbs_wall "$sbs_faster")"
  shift
  for side; do printf ' %13s %7s' "$(sbs_wall "$side")" "$(sbs_ratio "$side" "$sbs_faster")"; done
  printf '  %s %s\n' "$(sbs_agree "$@" "$sbs_faster")" "${sbs_prints[$sbs_faster]##* }"
}

# The goals' cells of fim_closed -f items (closed) or setmine (frequent)
# PROG against the faster peer, as a table.
sbs_peer_table() {  # PEER_DIR closed|frequent DATA_DIR ROUNDS PROG
  local cell name support file cells=("${sbs_frequent_cells[@]}") label=setmine
  [[ $2 = frequent ]] || cells=("${sbs_closed_cells[@]}") label=fim_closed
  echo
  echo "side by side with the faster peer of $1 (first round of up to 3 pairs), $4 rounds per cell"
  sbs_cell_header "$label"
  for cell in "${cells[@]}"; do
    read -r name support <<<"$cell"
    file=$3/$name.dat
    if [[ $2 = closed ]]; then
      sbs_side prog "$sbs_tmp" sbs_lines_of_output "$5" -f items "$support" "$(wc -l < "$file")" @OUT@ "$file"
    else
      sbs_side prog "$sbs_tmp" sbs_itemsets_of_stdout "$5" "$support" "$file"
    fi
    sbs_peer_cell "$1" "$2" "$file" "$support" "$4" prog
    sbs_cell_line "$cell" prog
  done
}

# Retail repeated ten times (881,620 transactions) into DIR/retail_x10.dat,
# and its labels into DIR/retail_x10.labels: transaction k (0-based) is
# labelled 1 when (k * 2654435761) mod 2^32 < 0.3 * 2^32 (exact in awk's
# doubles below 2^53).
sbs_retail_x10() {  # DATA_DIR DIR
  local r
  for ((r = 0; r < 10; ++r)); do cat "$1/retail.dat"; done > "$2/retail_x10.dat"
  awk 'BEGIN { t = 0.3 * 4294967296 } { k = NR - 1; print ((k * 2654435761) % 4294967296 < t) ? 1 : 0 }' \
    "$2/retail_x10.dat" > "$2/retail_x10.labels"
}
