#!/usr/bin/env bash
# posttidy, ESC at the closing pause: the cleanup is done, exit 1.
# Usage: pause.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/posttidy/posttidy_e2e.sh"

posttidy_cleanup
e2e_keys Escape
e2e_expect_exit 1
e2e_wait "Program terminated by user"
e2e_expect_row_start 0 "Program terminated by user"
e2e_expect_folder "$fixture" "$after"
echo "posttidy e2e pause: ok"
