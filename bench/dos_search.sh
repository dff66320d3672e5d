#!/usr/bin/env bash
# Benchmark of the DOS layer: one search over 100,000 files of one folder
# and the deletion of every one of them through the layer, against readdir
# and unlink; prints both times and the ratio.
# Usage: bench/dos_search.sh [COUNT]   (release build in build-bench-dos/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench-dos
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target zol_dos >/dev/null
g++ -std=c++20 -O2 -Wall -Wextra -I"$root" -o "$build/dos_search_bench" "$root/bench/dos_search.cpp" \
    "$build/platform/libzol_dos.a"
dir=$(mktemp -d "${TMPDIR:-/tmp}/zol-bench-dos.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$build/dos_search_bench" "$dir" "${1:-100000}"
