#!/usr/bin/env bash
# The attack row log_hard_link (see tests/attacks/attacks_e2e.sh).
# Usage: log_hard_link.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case log_hard_link
