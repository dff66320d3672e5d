#!/usr/bin/env bash
# calmove: the working folder swapped for a link to another user's folder
# while the question waits: the work stays in the folder it started in.
# Usage: calmove_swap.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case calmove_swap
