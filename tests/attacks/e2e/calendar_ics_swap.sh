#!/usr/bin/env bash
# calendar: the export's temporary file swapped for her link while it is
# written: nothing of hers renamed, no export in place, exit code 3.
# Usage: calendar_ics_swap.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case calendar_ics_swap
