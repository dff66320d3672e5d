#!/usr/bin/env bash
# calmove: the year file's temporary file swapped for her link while it is
# written: nothing of hers renamed, no year file in place, exit code 3.
# Usage: calmove_year_swap.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case calmove_year_swap
