#!/usr/bin/env bash
# The unit tests of the Windows build (built by the fixture beside the
# programs, listed by that build in tests/unit_programs.txt), each program
# run whole by one start of wine64, less the cases Windows cannot hold
# (tests/windows/excluded_cases.txt).
# Usage: unit.sh BIN_DIR SOURCE_DIR WINDOWS_BIN_DIR
set -uo pipefail
src=$2 windows=$3
build=$(dirname "$windows")
. "$src/tests/e2e/lib.sh"
list=$build/tests/unit_programs.txt
[ -s "$list" ] ||
    e2e_skip "the Windows build in $build has no unit tests (GoogleTest's sources, libgtest-dev, are missing)"
. "$src/tests/windows/windows_e2e.sh"

excluded=$(grep -E '^[A-Za-z]' "$src/tests/windows/excluded_cases.txt" | paste -sd:)
failed=() total=0
while read -r program; do
    [ -f "$program" ] || e2e_fail "the Windows build lists $program, which it did not build"
    name=$(basename "$program" .exe)
    # Each program in a folder of its own, as its cases make files.
    mkdir -p "$E2E_DIR/$name"
    win_run "$E2E_DIR/$name" '' "$program" --gtest_filter="-$excluded" --gtest_brief=1
    cp "$E2E_DIR/out" "$E2E_DIR/$name.out"
    ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\? from .* ran\..*/\1/p' "$E2E_DIR/out" | tr -d '\r')
    if [ "$E2E_RC" != 0 ] || [ -z "$ran" ]; then
        cat "$E2E_DIR/out" "$E2E_DIR/err"
        failed+=("$name (exit code $E2E_RC)")
    else
        echo "$name: $ran cases, $(grep -c '^\[  SKIPPED \]' "$E2E_DIR/out") skipped"
        total=$((total + ran))
    fi
done < "$list"
[ ${#failed[@]} -eq 0 ] || e2e_fail "the Windows build's unit tests fail under wine64: ${failed[*]}"
[ "$total" -gt 0 ] || e2e_fail "no unit test ran"
echo "windows e2e unit: $total cases in $(wc -l < "$list") programs"
