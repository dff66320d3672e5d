#!/usr/bin/env bash
# posttidy, answer Y: the screen lines, the closing pause, exit 3 (a
# message file could not be deleted: an error line), the folder.
# Usage: cleanup.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/posttidy/posttidy_e2e.sh"

posttidy_cleanup
e2e_keys Enter
e2e_expect_exit 3
e2e_expect_folder "$fixture" "$after"
echo "posttidy e2e cleanup: ok"
