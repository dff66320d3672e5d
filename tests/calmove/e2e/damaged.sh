#!/usr/bin/env bash
# calmove on a year file whose list loops: a fatal end, that year file as
# it was.
# Usage: damaged.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/calmove/calmove_e2e.sh"

# AP1990.ZOL: the one appointment of 5 March links to itself.
damaged=$E2E_DIR/damaged
year_header "$damaged" 1990 2
index "$damaged" 63 1
day_record "$damaged" 1 1990-03-05 2 96
appointment "$damaged" 2 1990-03-05 8 0 0 2 "Loop"
cp "$damaged" "$fixture/AP1990.ZOL"
calmove_start
e2e_keys y
e2e_expect_exit 1
e2e_expect_row_start 0 "New appointment file read error"
# AP1991.ZOL came first and is complete; AP1990.ZOL is as it was.
e2e_expect_folder "$fixture" "$converted"
e2e_expect_bytes "$damaged" "$fixture/AP1990.ZOL"
e2e_expect_bytes "$want1991" "$fixture/AP1991.ZOL"
echo "calmove e2e damaged: ok"
