#!/usr/bin/env bash
# calmove: a FIFO as year file and as month file: never opened, never waited
# on, the program ends.
# Usage: calmove_fifo.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case calmove_fifo
