#!/usr/bin/env bash
# calmove, answer N: no year file, exit 0.
# Usage: no.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/calmove/calmove_e2e.sh"

calmove_start
e2e_keys x Enter n
e2e_expect_exit 0
e2e_expect_folder "$fixture" "$old_files"
echo "calmove e2e no: ok"
