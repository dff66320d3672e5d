#!/usr/bin/env bash
# calendar: a user folder of the user base that is her link to MARY's:
# not entered.
# Usage: calendar_users_link.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case calendar_users_link
