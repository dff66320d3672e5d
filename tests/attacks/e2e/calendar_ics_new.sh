#!/usr/bin/env bash
# calendar: a new export in her folder is root's, mode 0600, and no
# temporary file stays.
# Usage: calendar_ics_new.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case calendar_ics_new
