#!/usr/bin/env bash
# calmove where a year file's name is held by another file: reported, not
# written over; exit 3 (error lines shown).
# Usage: foreign.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/calmove/calmove_e2e.sh"

printf 'not a year file' > "$fixture/AP1990.ZOL"
calmove_start
e2e_keys y
e2e_wait "Hit any key to continue, ESC to abort"
e2e_expect_row_start 3 "║   Converting file: AP011991.ZOL"
e2e_expect_row_start 5 "║   Converting file: AP031990.ZOL"
e2e_expect_row_start 6 "║     ERROR: file AP1990.ZOL is not a year file"
e2e_expect_row_start 7 "║   Converting file: AP041990.ZOL"
e2e_expect_row_start 8 "║     ERROR: file AP1990.ZOL is not a year file"
e2e_expect_row_start 9 "║                      "
e2e_keys Enter
e2e_expect_exit 3
e2e_expect_folder "$fixture" "$converted"
[ "$(cat "$fixture/AP1990.ZOL")" = "not a year file" ] || e2e_fail "AP1990.ZOL was written over"
e2e_expect_bytes "$want1991" "$fixture/AP1991.ZOL"
echo "calmove e2e foreign: ok"
