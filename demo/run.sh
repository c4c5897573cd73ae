#!/usr/bin/env bash
# Runs each program of the toolkit on the demo data shipped in demo/.
#   demo/run.sh [BUILD_DIR]     (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)

section() { printf '\n=== %s\n' "$*"; }

section "setrank: plain collection into normal form"
"$build/setrank/setrank" -v "$here/setrank/collection.txt"
section "setrank: JSON collection into normal form"
"$build/setrank/setrank" -j "$here/setrank/collection.json"

section "setaudit: approximation against ground truth, plain report"
"$build/setaudit/setaudit" "$here/setaudit/groundtruth.txt" "$here/setaudit/approx.txt"
section "setaudit: the same collections in JSON, JSON report"
"$build/setaudit/setaudit" -jJo "$here/setaudit/groundtruth.json" "$here/setaudit/approx.json"

section "fim_closed: closed itemsets of demo/fim_closed/tiny.dat with support 1 to 4 (transaction lists)"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/permsig_brindle_cache/fim_closed" 0 4 "$tmp/closed.txt" "$here/fim_closed/tiny.dat"
sort "$tmp/closed.txt"
section "fim_closed: the same closed itemsets with their items (-f both), in normal form by setrank (-f items)"
"$build/permsig_brindle_cache/fim_closed" -f both 0 4 - "$here/fim_closed/tiny.dat" | sort
"$build/permsig_brindle_cache/fim_closed" -f items 0 100% "$tmp/items.txt" "$here/fim_closed/tiny.dat"
"$build/setrank/setrank" "$tmp/items.txt"

section "permsig: corrected threshold for demo/permsig (J = 1000, alpha = 0.05) and the significant itemsets, per-permutation lines left out"
(cd "$tmp" && "$build/permsig/permsig" -o significant.tsv 1000 0.05 1 "$here/permsig/demo.labels" \
    "$here/permsig/demo.dat" permsig_demo.tmp 0) |
  grep -v -E '^(Permutation=|Total time elapsed in permutation|Mining time in permutation|File I/O time in permutation|Time computing cell-counts and P-values in permutation)'
section "permsig: the significant itemsets (significant.tsv)"
cat "$tmp/significant.tsv"

section "setmine: every itemset of demo/setmine/demo.dat (200 transactions) with frequency at least 0.15, exact"
"$build/setmine/setmine" 0.15 "$here/setmine/demo.dat" > "$tmp/exact.txt"
cat "$tmp/exact.txt"
section "setmine: a sample of 150 transactions (seed 7) mined at 0.3 - 0.1/2, marked theta 0.3 and epsilon 0.1"
"$build/setmine/setmine" -s 150 -e 0.1 -r 7 -w "$tmp/sample.dat" 0.3 "$here/setmine/demo.dat" > "$tmp/sampled.txt"
cat "$tmp/sampled.txt"
echo "(the sample, $(wc -l < "$tmp/sample.dat") transactions, went to sample.dat)"
section "setrank leaves both collections as they are, plain and JSON"
for c in exact sampled; do
  "$build/setrank/setrank" "$tmp/$c.txt" | cmp - "$tmp/$c.txt" && echo "$c.txt: unchanged by setrank"
done
"$build/setmine/setmine" -j 0.15 "$here/setmine/demo.dat" > "$tmp/exact.json"
"$build/setrank/setrank" -j "$tmp/exact.json" | cmp - "$tmp/exact.json" && echo "exact.json: unchanged by setrank -j"
section "setaudit: the sample against the whole data set (the exact collection reaches below lb = 0.2)"
"$build/setaudit/setaudit" "$tmp/exact.txt" "$tmp/sampled.txt" | grep -v '^date: '
