#!/usr/bin/env bash
# calmove, ESC at the closing pause: the conversion is done, exit 1.
# Usage: pause.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/calmove/calmove_e2e.sh"

calmove_convert
e2e_keys Escape
e2e_expect_exit 1
e2e_expect_row_start 0 "Program terminated by user"
expect_converted
echo "calmove e2e pause: ok"
