#!/usr/bin/env bash
# Benchmark of the DOS layer: one search over 100,000 files of one folder
# and the deletion of every one of them through the layer, against readdir
# and unlink; prints both times and the ratio.
# Usage: bench/dos_search.sh [COUNT]   (release build in build-bench/)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
dir=$(mktemp -d "${TMPDIR:-/tmp}/zol-bench-dos.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$tools/dos_search_bench" "$dir" "${1:-100000}"
