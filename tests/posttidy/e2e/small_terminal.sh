#!/usr/bin/env bash
# In an 80x24 terminal posttidy refuses with the sizes found and needed and
# points to --plain (exit 1, nothing touched, not even a log made); with
# --plain it runs there,
# keys typed at the terminal one by one, and hands the terminal back in
# the modes it had.
# Usage: small_terminal.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/posttidy/posttidy_e2e.sh"

posttidy_messages
run='before=$(stty -g); "$@"; rc=$?; [ "$(stty -g)" = "$before" ] && m=same || m=changed; echo "END rc=$rc modes=$m"'
E2E_ROWS=24 e2e_start "$fixture" bash -c "$run" _ "$prog" --log "$E2E_DIR/refused.log"
e2e_wait "END rc=1 modes=same"
[ ! -e "$E2E_DIR/refused.log" ] || e2e_fail "the refused start left its log"
e2e_expect_row 0 "The terminal is too small (80x24): 80x25 is needed."
e2e_expect_row 1 "With --plain the program runs without a screen, as lines of text."
e2e_expect_folder "$fixture" "$all"

E2E_ROWS=24 e2e_start "$fixture" bash -c "$run" _ "$prog" --plain
e2e_wait "Do you wish to do the cleanup?"
e2e_keys y
e2e_wait "Hit any key to continue, ESC to abort"
e2e_screen | grep -qx "Deleted message 126" || e2e_fail "no line of the work"
e2e_keys Enter
e2e_wait "END rc=3 modes=same"
e2e_screen | grep -qx "Hit any key to continue, ESC to abort <Enter>" || e2e_fail "no key after the pause"
e2e_expect_folder "$fixture" "EM000002.MBX EM000123.ZOL EM000127.ZOL EM0125.ZOL EMAIL.ZOL EMMAIL.MBX "
echo "posttidy e2e small_terminal: ok"
