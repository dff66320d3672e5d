#!/usr/bin/env bash
# The build's bin/ holds the shipped programs under their installed names
# (nothing named install, calmove, posttidy or calendar bare), and no
# program there holds a symbol of the tests' fault twin (fault_...); the
# programs that work in folders hold none of the installer's state; no
# program there reads a test setting (no string ZOL_TEST_ in it).
# Usage: shipped.sh BIN_DIR
set -uo pipefail
bin=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v nm >/dev/null || { echo "SKIP: nm is not installed"; exit 77; }
for name in zol-install zol-calmove zol-posttidy zol-calendar; do
    [ -x "$bin/$name" ] || fail "no $bin/$name"
done
for name in install calmove posttidy calendar; do
    [ ! -e "$bin/$name" ] || fail "$bin/$name is there"
done
for program in "$bin"/*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    faults=$(nm -C "$program" 2>/dev/null | grep -w 'fault_[A-Za-z0-9_]*' | head -5)
    [ -z "$faults" ] || fail "${program##*/} holds symbols of the fault twin:
$faults"
done
for program in "$bin"/*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    ! grep -qa 'ZOL_TEST_' "$program" || fail "${program##*/} holds a test setting (ZOL_TEST_...)"
done
for name in zol-calmove zol-posttidy zol-calendar; do
    state=$(nm -C "$bin/$name" 2>/dev/null |
            grep -wE 'install_directory|work_buffer|install_answers|files_copied|files_failed' | head -5)
    [ -z "$state" ] || fail "$name holds the installer's state:
$state"
done
echo "shipped programs: ok"
