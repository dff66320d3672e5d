#!/usr/bin/env bash
# The unit tests of the Windows build (built by the fixture beside the
# programs), run by ctest in that build's folder under wine64.
# Usage: unit.sh BIN_DIR SOURCE_DIR WINDOWS_BIN_DIR
set -uo pipefail
src=$2 windows=$3
build=$(dirname "$windows")
. "$src/tests/e2e/lib.sh"
[ -f "$build/tests/console/console_tests.exe" ] ||
    e2e_skip "the Windows build in $build has no unit tests (GoogleTest's sources, libgtest-dev, are missing)"
. "$src/tests/windows/windows_e2e.sh"

# Cases left out, as Windows cannot hold their fixture or GoogleTest there
# cannot read their expectation:
excluded=(
    # two names in one folder that differ in case alone: Windows keeps one
    ConvertTest.FailedSearchAndNameClashAreReported
    # /dev/full and /dev/null as the printer: POSIX devices
    Readme.PrintFailures
    # death tests matched by extended regular expressions ((a|b)), which
    # GoogleTest's own on Windows does not read
    MainFlow.DirectoryThatCannotBeCreatedEndsAbnormally
    MainFlow.DirectoryTooLongForTheFieldEndsAbnormally
)
pattern="^($(IFS='|'; echo "${excluded[*]}"))\$"

# The cases are listed and run through the build's emulator, wine64, in
# this test's prefix.
ctest --test-dir "$build" -L unit -E "$pattern" -j4 --timeout 120 --output-on-failure > "$E2E_DIR/ctest" 2>&1
rc=$?
cat "$E2E_DIR/ctest"
[ $rc -eq 0 ] || { echo "FAIL: the Windows build's unit tests fail under wine64" >&2; exit 1; }
grep -q "tests passed" "$E2E_DIR/ctest" || { echo "FAIL: no unit test ran" >&2; exit 1; }
exit 0
