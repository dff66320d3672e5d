#!/usr/bin/env bash
# install, choice 1: a user directory through a link to a folder outside the
# drive is skipped with an error line; nothing there changes.
# Usage: install_user_link_out.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case install_user_link_out
