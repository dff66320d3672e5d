#!/usr/bin/env bash
# calmove run twice: the second run adds nothing.
# Usage: twice.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/calmove/calmove_e2e.sh"

calmove_convert
e2e_keys Enter
e2e_expect_exit 0
_e2e_tmux kill-server >/dev/null 2>&1
calmove_start
e2e_keys Y
e2e_wait "Hit any key to continue, ESC to abort"
expect_conversion_screen
e2e_keys Enter
e2e_expect_exit 0
expect_converted
echo "calmove e2e twice: ok"
