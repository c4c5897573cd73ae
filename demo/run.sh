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
