#!/usr/bin/env bash
# Measures setaudit on generated pairs of collections (10^6 and 10^7
# ground-truth lines), side by side in one hyperfine run per size, against
# the straightforward std::regex/std::getline version (setaudit_naive) and
# against `wc -l` over both files; then its peak memory per loaded
# approximate itemset. Prints the ratios.
#
#   bench/setaudit/run_bench.sh [BUILD_DIR] [SIZES...]
#
# BUILD_DIR defaults to build-bench (configured with -DBUILD_BENCH=ON and the
# tests, which build setaudit_naive).
# GEN=path overrides the generator; OUT=dir the directory of the data.
# BEFORE=path adds an earlier setaudit binary to the same runs, for a
# before/after ratio measured side by side.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000000 10000000)
out=${OUT:-$build/bench-data/setaudit}

if ! command -v hyperfine >/dev/null; then
  apt-get update && apt-get install -y hyperfine
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=ON -DBUILD_TESTS=ON >/dev/null
cmake --build "$build" -j8 --target setaudit setaudit_naive >/dev/null
if [ -z "${GEN:-}" ]; then
  cmake --build "$build" -j8 --target gen_collections >/dev/null
  GEN=$(find "$build" -name gen_collections -type f -perm -u+x | head -n 1)
fi
sa=$build/setaudit/setaudit
naive=$build/tests/setaudit/setaudit_naive

# Peak resident memory of a command, in KiB.
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }

for n in "${sizes[@]}"; do
  dir=$out/$n
  mkdir -p "$dir"
  [ -s "$dir/groundtruth" ] || "$GEN" pair "$n" "$dir"
  gt=$dir/groundtruth ap=$dir/approx

  # Both programs must give the same report (apart from the date).
  if ! diff <("$sa" "$gt" "$ap" | grep -v '^date: ') \
            <("$naive" "$gt" "$ap" 2>/dev/null | grep -v '^date: ') >/dev/null; then
    echo "error: setaudit and setaudit_naive disagree on $dir" >&2
    exit 1
  fi

  before=()
  if [ -n "${BEFORE:-}" ]; then
    if ! diff <("$sa" "$gt" "$ap" | grep -v '^date: ') \
              <("$BEFORE" "$gt" "$ap" | grep -v '^date: ') >/dev/null; then
      echo "error: setaudit and $BEFORE disagree on $dir" >&2
      exit 1
    fi
    before=(-n before "$BEFORE $gt $ap")
  fi

  runs=10
  [ "$n" -lt 5000000 ] || runs=3
  hyperfine -N -w 1 -r "$runs" --export-csv "$dir/times.csv" \
    -n setaudit "$sa $gt $ap" "${before[@]}" -n naive "$naive $gt $ap" \
    -n wc "wc -l $gt $ap" >&2
  awk -F, -v n="$n" '
    NR > 1 { mean[$1] = $2 }
    END {
      printf "%s ground-truth lines: setaudit %.3f s, naive %.3f s, wc -l %.3f s\n",
             n, mean["setaudit"], mean["naive"], mean["wc"]
      printf "  naive / setaudit = %.1f (goal >= 20)\n", mean["naive"] / mean["setaudit"]
      printf "  setaudit / wc -l = %.1f (goal <= 8)\n", mean["setaudit"] / mean["wc"]
      if ("before" in mean)
        printf "  before %.3f s: before / setaudit = %.2f, naive / before = %.1f, before / wc -l = %.1f\n",
               mean["before"], mean["before"] / mean["setaudit"], mean["naive"] / mean["before"],
               mean["before"] / mean["wc"]
    }' "$dir/times.csv"

  # Memory: the peak of the run less the peak of a run on two one-itemset
  # collections (the fixed part: program, libraries, line buffers), per
  # loaded approximate itemset.
  printf '(1)\n1 (1)\n' > "$dir/tiny-gt"
  printf 'minimum_frequency: 0.5\neps: 0.1\n(1)\n1 (1)\n' > "$dir/tiny-ap"
  loaded=$("$sa" -v "$gt" "$ap" 2>&1 >/dev/null | sed -n 's/^Found \([0-9]*\) itemsets.*/\1/p')
  full=$(peak_kib "$sa" "$gt" "$ap")
  base=$(peak_kib "$sa" "$dir/tiny-gt" "$dir/tiny-ap")
  awk -v f="$full" -v b="$base" -v l="$loaded" 'BEGIN {
    printf "  peak memory %d KiB, fixed part %d KiB, %d loaded itemsets: %.1f bytes per itemset (goal <= 120)\n",
           f, b, l, (f - b) * 1024 / l }'
  if [ -n "${BEFORE:-}" ]; then
    full=$(peak_kib "$BEFORE" "$gt" "$ap")
    base=$(peak_kib "$BEFORE" "$dir/tiny-gt" "$dir/tiny-ap")
    awk -v f="$full" -v b="$base" -v l="$loaded" 'BEGIN {
      printf "  before: peak memory %d KiB, fixed part %d KiB: %.1f bytes per itemset\n",
             f, b, (f - b) * 1024 / l }'
  fi
done
