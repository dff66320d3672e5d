#!/usr/bin/env bash
# tools/make-distribution lays out exactly the files of the copy list that
# the build writes from the installer's packaging tables (and the installer
# beside them), the three programs as built; a list it cannot lay out, or
# none, is an error that names it, never a distribution short of files.
# Usage: distribution_layout.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"

list=$bin/../share/zol-maintenance/copy-list.txt
[ -f "$list" ] || e2e_fail "the build wrote no copy list at $list"
dist=$E2E_DIR/dist
"$src/tools/make-distribution" "$bin" "$dist" || e2e_fail "make-distribution failed"

# The sources of the list (seven fields, comments apart) and INSTALL.EXE.
expected=$( (echo INSTALL.EXE; grep -v '^#' "$list" | awk 'NF == 7 { print $6 }') |
    LC_ALL=C sort -u | tr '\n' ' ')
# 36 files of the first disk, 24 of the PROGRAM disk and 4 x 3 variants.
[ "$(grep -vc "^#" "$list")" = 72 ] || e2e_fail "the list holds $(grep -vc "^#" "$list") files, not 72"
e2e_expect_folder "$dist" "$expected"
for pair in INSTALL.EXE:zol-install CALMOVE.EXE:zol-calmove POSTTIDY.EXE:zol-posttidy; do
    e2e_expect_bytes "$bin/${pair#*:}" "$dist/${pair%:*}"
done

# A bin dir with the programs and a list of its own.
fake=$E2E_DIR/fake
mkdir -p "$fake/bin" "$fake/share/zol-maintenance"
for p in zol-install zol-calmove zol-posttidy; do ln -s "$bin/$p" "$fake/bin/$p"; done
cases=(
    "no list|"
    "a kind without a sample|first 12 manual copy_product_file - GUIDE.TXT GUIDE.TXT"
    "a short line|first 1 macros copy_if_absent - ZOL.MAC"
)
for c in "${cases[@]}"; do
    what=${c%%|*} line=${c#*|}
    rm -f "$fake/share/zol-maintenance/copy-list.txt"
    if [ -n "$line" ]; then
        { cat "$list"; echo "$line"; } >"$fake/share/zol-maintenance/copy-list.txt"
    fi
    rm -rf "$E2E_DIR/out"
    if "$src/tools/make-distribution" "$fake/bin" "$E2E_DIR/out" 2>"$E2E_DIR/err"; then
        e2e_fail "$what: make-distribution succeeded"
    fi
    grep -q 'copy-list.txt' "$E2E_DIR/err" || e2e_fail "$what: the error names no list: $(cat "$E2E_DIR/err")"
    [ ! -e "$E2E_DIR/out" ] || e2e_fail "$what: a folder was laid out all the same"
done
exit 0
