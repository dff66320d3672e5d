#!/usr/bin/env bash
# posttidy, answer N: nothing deleted, exit 0.
# Usage: no.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/posttidy/posttidy_e2e.sh"

posttidy_messages
posttidy_start
e2e_keys x Enter n
e2e_expect_exit 0
e2e_expect_folder "$fixture" "$all"
echo "posttidy e2e no: ok"
