#!/usr/bin/env bash
# calmove: a year file that is a link to an empty root-owned file outside
# the drive is neither written nor replaced.
# Usage: calmove_year_link_out.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case calmove_year_link_out
