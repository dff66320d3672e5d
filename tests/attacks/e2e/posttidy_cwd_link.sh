#!/usr/bin/env bash
# posttidy without operands in a working directory reached through the
# user's link to another user's folder, or to root's off the drive: the
# start is refused, nothing is deleted there.
# Usage: posttidy_cwd_link.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case posttidy_cwd_link
