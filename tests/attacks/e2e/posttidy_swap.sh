#!/usr/bin/env bash
# posttidy: the working folder swapped for a link to another user's folder
# while the question waits: only the first folder's messages go.
# Usage: posttidy_swap.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case posttidy_swap
