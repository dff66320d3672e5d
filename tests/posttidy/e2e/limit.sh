#!/usr/bin/env bash
# posttidy with 2049 numbers in use: a fatal end, nothing deleted, exit 1.
# Usage: limit.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/posttidy/posttidy_e2e.sh"

# 2048 numbers over two mailboxes (1024 each, the same numbers), then one more.
recs=()
for ((n = 1; n <= 1024; n++)); do recs+=("$n:0"); done
mailbox EM000001.MBX "${recs[@]}"
mailbox EM000002.MBX "${recs[@]}"
mailbox EM000003.MBX 7:128 2000:0
echo message > "$fixture/EM000009.ZOL"
echo message > "$fixture/EM002001.ZOL"
all=$(e2e_folder "$fixture")
posttidy_start
e2e_keys Y
e2e_expect_exit 1
e2e_expect_row_start 0 "Maximum # messages exceeded"
e2e_expect_folder "$fixture" "$all"
echo "posttidy e2e limit: ok"
