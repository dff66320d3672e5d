#!/usr/bin/env bash
# calmove, answer Y: the screen lines, the closing pause, exit 0, the year
# files byte by byte.
# Usage: convert.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/calmove/calmove_e2e.sh"

calmove_convert
e2e_keys Enter
e2e_expect_exit 0
expect_converted
echo "calmove e2e convert: ok"
