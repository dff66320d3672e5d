#!/usr/bin/env bash
# calendar: the export's target is her link or her hard link to root's
# files: refused, neither written nor replaced.
# Usage: calendar_ics_planted.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case calendar_ics_planted
