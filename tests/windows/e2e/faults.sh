#!/usr/bin/env bash
# The fault sweep over the Win32 host table (tests/windows/sweep.cpp): an
# all-at-once replacement with each of its host calls failing in turn
# leaves the target old or new, whole, and nothing beside it.
# Usage: faults.sh BIN_DIR SOURCE_DIR WINDOWS_BIN_DIR
set -uo pipefail
src=$2 windows=$3
. "$src/tests/e2e/lib.sh"
sweep=$windows/../tests/fault-sweep.exe
[ -f "$sweep" ] || e2e_skip "no Windows fault sweep in $(dirname "$sweep")"
. "$src/tests/windows/windows_e2e.sh"

mkdir -p "$E2E_DIR/c"
DOSDRIVE_C=$(win_path "$E2E_DIR/c") win_run "$E2E_DIR/c" '' "$sweep" "$(win_path "$E2E_DIR/c")"
cat "$E2E_DIR/out"
[ "$E2E_RC" = 0 ] || e2e_fail "the sweep failed (exit code $E2E_RC): $(cat "$E2E_DIR/err")"
grep -Eq '^sweep: [1-9][0-9]* runs, 0 failures$' "$E2E_DIR/out" || e2e_fail "no runs of the sweep"
