#!/usr/bin/env bash
# install: a user base entry through a link of the user to a folder of
# the same user is worked on.
# Usage: install_link_own.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case install_link_own
