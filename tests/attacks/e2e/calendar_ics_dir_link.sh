#!/usr/bin/env bash
# calendar: --ics DIR through her link to root's folder: a usage error,
# nothing written there.
# Usage: calendar_ics_dir_link.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case calendar_ics_dir_link
