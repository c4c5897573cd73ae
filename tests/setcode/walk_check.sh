#!/usr/bin/env bash
# Runs the commands of the README's setcode walk (the sh block after the
# heading "### The walk") as written, from a folder laid out as the
# repository's root (build/ and demo/ linked), and compares what they write
# (standard output and standard error together) with
# demo/setcode/walk_expected.txt.
#   tests/setcode/walk_check.sh [--update] BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
update=false
if [ "${1:-}" = --update ]; then
  update=true
  shift
fi
build=$(cd "${1:-$root/build}" && pwd)
expected=$root/demo/setcode/walk_expected.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$build" "$work/build"
ln -s "$root/demo" "$work/demo"
awk '/^### The walk/ { walk = 1 } walk && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit } inside { print }' "$root/README.md" > "$work/walk.sh"
[ -s "$work/walk.sh" ] || { echo "no walk in README.md" >&2; exit 1; }
(cd "$work" && bash -euo pipefail walk.sh) > "$work/output.txt" 2>&1 || {
  cat "$work/output.txt"
  echo "the walk failed" >&2
  exit 1
}
if $update; then
  cp "$work/output.txt" "$expected"
  exit 0
fi
diff -u "$expected" "$work/output.txt"
