#!/usr/bin/env bash
# Builds the Windows programs once for the tests that run them (the fixture
# windows_build): scripts/build-windows into OUT_DIR.  Skips (77) without
# the cross compiler.
# Usage: build.sh OUT_DIR SOURCE_DIR
set -uo pipefail
out=$1 src=$2
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 ||
    { echo "SKIP: x86_64-w64-mingw32-g++-posix is not installed"; exit 77; }
"$src/scripts/build-windows" --build-dir "$out" || { echo "FAIL: the Windows build failed" >&2; exit 1; }
for p in install calmove posttidy calendar; do
    [ -f "$out/bin/zol-$p.exe" ] || { echo "FAIL: no zol-$p.exe" >&2; exit 1; }
done
# The tests' own Windows programs, beside bin/: a program that holds a file
# open, and the DOS layer's answers (over the build's own libraries).
mkdir -p "$out/tests"
cxx="x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -Wall -Wextra -Werror -static"
$cxx -municode -o "$out/tests/holder.exe" "$src/tests/windows/holder.cpp" &&
    $cxx -I"$src" -o "$out/tests/dos-probe.exe" "$src/tests/windows/dos_probe.cpp" \
        "$out/platform/libzol_dos.a" -lbcrypt ||
    { echo "FAIL: the Windows test programs did not build" >&2; exit 1; }
echo "windows build: $(ls "$out"/bin/*.exe | wc -l) programs"
