#!/usr/bin/env bash
# calmove: a year file that is a link to another user's year file on the
# drive does not get this folder's appointments.
# Usage: calmove_year_other.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case calmove_year_other
