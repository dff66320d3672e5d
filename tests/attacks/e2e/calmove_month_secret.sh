#!/usr/bin/env bash
# calmove: a month file that is a link to a root-only log outside the drive
# is not read; no year file holds its lines.
# Usage: calmove_month_secret.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case calmove_month_secret
