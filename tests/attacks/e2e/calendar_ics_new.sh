#!/usr/bin/env bash
# calendar: a new export in her folder is hers, mode 0600, the second run
# as the first, and no temporary file stays; a 1777 folder refused twice.
# Usage: calendar_ics_new.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case calendar_ics_new
