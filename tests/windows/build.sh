#!/usr/bin/env bash
# Builds the Windows programs once for the tests that run them (the fixture
# windows_build): scripts/build-windows into OUT_DIR, with the unit tests
# where GoogleTest's sources are there, the installer where wixl and
# msibuild are.  Skips (77) without the cross
# compiler.
# Usage: build.sh OUT_DIR SOURCE_DIR
set -uo pipefail
out=$1 src=$2
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 ||
    { echo "SKIP: x86_64-w64-mingw32-g++-posix is not installed"; exit 77; }
options=(--zip)
[ -f /usr/src/googletest/CMakeLists.txt ] && options+=(--tests)
command -v wixl >/dev/null && command -v msibuild >/dev/null && options+=(--msi)
"$src/scripts/build-windows" "${options[@]}" --build-dir "$out" > "$out.log" 2>&1 ||
    { cat "$out.log" >&2; echo "FAIL: the Windows build failed" >&2; exit 1; }
# Warnings clean, and the zip of the programs, the Windows README, the
# licence, the formats and the examples.
if grep -n "warning:" "$out.log" >&2; then echo "FAIL: the Windows build warns" >&2; exit 1; fi
version=$(sed -n 's/^project(zol_maintenance VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
zip=$out/zol-maintenance-$version-win64.zip
listed=$(python3 -m zipfile -l "$zip" | awk 'NR > 1 {print $1}' | sort | tr '\n' ' ')
want=""
for f in LICENSE.txt README.txt examples/ examples/zol-posttidy-nightly.cmd examples/zol-posttidy-nightly.xml \
    formats.txt zol-calendar.exe zol-calmove.exe zol-install.exe zol-posttidy.exe; do
    want+="zol-maintenance-$version-win64/$f "
done
[ "$listed" = "zol-maintenance-$version-win64/ $want" ] ||
    { echo "FAIL: the zip holds: $listed" >&2; exit 1; }
# Each program with its version resource (the project's version, its own
# name) and the event log's message table.
IFS=. read -r major minor patch <<<"$version"
for p in install calmove posttidy calendar; do
    [ -f "$out/bin/zol-$p.exe" ] || { echo "FAIL: no zol-$p.exe" >&2; exit 1; }
    resources=$(x86_64-w64-mingw32-windres -i "$out/bin/zol-$p.exe" -O rc 2>&1)
    for want in " FILEVERSION $major, $minor, $patch, 0" "VALUE \"ProductVersion\", \"$version\"" \
        "VALUE \"OriginalFilename\", \"zol-$p.exe\"" "1 11 /\* RT_MESSAGETABLE \*/"; do
        grep -q "^ *$want" <<<"$resources" ||
            { echo "FAIL: zol-$p.exe lacks the resource line '$want'" >&2; exit 1; }
    done
done
# The tests' own Windows programs, beside bin/: a program that holds a file
# open, the DOS layer's answers and its fault sweep (over the build's own
# libraries).
mkdir -p "$out/tests"
cxx="x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -Wall -Wextra -Werror -static"
$cxx -municode -o "$out/tests/holder.exe" "$src/tests/windows/holder.cpp" &&
    $cxx -I"$src" -o "$out/tests/dos-probe.exe" "$src/tests/windows/dos_probe.cpp" \
        "$out/platform/libzol_dos.a" "$out/platform/libzol_host.a" "$out/platform/libzol_cp437.a" \
        -lbcrypt &&
    $cxx -I"$src" -o "$out/tests/fault-sweep.exe" "$src/tests/windows/sweep.cpp" \
        "$src/platform/dos/testing/fault.cpp" "$out/platform/libzol_dos.a" "$out/platform/libzol_host.a" \
        "$out/platform/libzol_cp437.a" -lbcrypt ||
    { echo "FAIL: the Windows test programs did not build" >&2; exit 1; }
echo "windows build: $(ls "$out"/bin/*.exe | wc -l) programs"
