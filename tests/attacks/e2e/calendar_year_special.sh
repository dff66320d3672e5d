#!/usr/bin/env bash
# calendar: year files that are links to a device and to root's secret, a
# device node and a FIFO: never opened, never waited on; hers still read.
# Usage: calendar_year_special.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case calendar_year_special
