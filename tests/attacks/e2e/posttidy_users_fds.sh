#!/usr/bin/env bash
# posttidy --users over 30 folders at the descriptor limit that a run in
# one folder needs: every folder is worked in.
# Usage: posttidy_users_fds.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case posttidy_users_fds
