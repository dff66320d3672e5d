#!/usr/bin/env bash
# calmove, ESC at the question: the user's abort, exit 1.
# Usage: escape.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/calmove/calmove_e2e.sh"

calmove_start
e2e_keys Escape
e2e_expect_exit 1
e2e_expect_row_start 0 "Program terminated by user"
e2e_expect_folder "$fixture" "$old_files"
echo "calmove e2e escape: ok"
