#!/usr/bin/env bash
# calendar: a year file that is a link to MARY's: not read, neither listed
# nor exported.
# Usage: calendar_year_other.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case calendar_year_other
