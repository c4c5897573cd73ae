#!/usr/bin/env bash
# Runs demo/run.sh and compares what it writes (standard output and standard
# error together) with demo/expected_output.txt, after masking what changes
# from run to run: the date of setaudit's report, the place of this checkout
# and of the demo's temporary folder in its paths, permsig's CPU times and
# peak memory figures.
#   demo/check_output.sh [BUILD_DIR]             (default: build)
#   demo/check_output.sh --update [BUILD_DIR]    rewrite the expected output
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
update=false
if [ "${1:-}" = --update ]; then
  update=true
  shift
fi

mask() {
  sed -E -e "s#$here/#demo/#g" \
    -e 's#[^ ]*/tmp\.[A-Za-z0-9]{10}/#<tmp>/#g' \
    -e 's/^(date: ).*$/\1<date>/' \
    -e 's/^(\t"date": ").*(",)$/\1<date>\2/' \
    -e 's/: [0-9]+\.[0-9]+ \(s\)\.$/: <seconds> (s)./' \
    -e 's/^(Peak memory consumption[^:]*: )[0-9]+ /\1<KB> /'
}

out=$(mktemp)
trap 'rm -f "$out"' EXIT
if ! "$here/run.sh" "$@" >"$out" 2>&1; then
  cat "$out"
  echo "demo/run.sh failed" >&2
  exit 1
fi
if $update; then
  mask <"$out" >"$here/expected_output.txt"
  exit 0
fi
mask <"$out" | diff -u "$here/expected_output.txt" - || {
  echo "demo output differs from demo/expected_output.txt (lines - expected, + got)" >&2
  exit 1
}
