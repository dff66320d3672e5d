#!/usr/bin/env bash
# posttidy on a mailbox short of its records: reported, nothing deleted,
# exit 3 (error lines shown).
# Usage: partial.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/posttidy/posttidy_e2e.sh"

# The header promises two records; the file holds one.
mailbox EM000001.MBX 5:0
e2e_put8 "$fixture/EM000001.MBX" 2 2
echo message > "$fixture/EM000005.ZOL"
echo message > "$fixture/EM000006.ZOL"
all=$(e2e_folder "$fixture")
posttidy_start
e2e_keys y
e2e_wait "Hit any key to continue, ESC to abort"
e2e_expect_row_start 3 "║   Scanning mailbox EM000001.MBX"
e2e_expect_row_start 4 "║     ERROR: cannot read record in file EM000001.MBX"
e2e_expect_row_start 5 "║                    "
e2e_expect_row_start 6 "║     ERROR: mailbox not read in full, no message deleted"
e2e_expect_row_start 7 "║                    "
e2e_screen | grep -qF "Deleting" && e2e_fail "a message was deleted"
e2e_keys Enter
e2e_expect_exit 3
e2e_expect_folder "$fixture" "$all"
echo "posttidy e2e partial: ok"
