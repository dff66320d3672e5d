#!/usr/bin/env bash
# calmove: a new year file in a user's folder belongs to that user.
# Usage: calmove_new_owner.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case calmove_new_owner
