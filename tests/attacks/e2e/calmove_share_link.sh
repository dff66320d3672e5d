#!/usr/bin/env bash
# calmove in a group share: a member's planted link is not read into a new file.
# Usage: calmove_share_link.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case calmove_share_link
