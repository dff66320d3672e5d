#!/usr/bin/env bash
# calmove: a folder of an owner without an account whose group is root's
# lends the program no group right: a hard link to a root:root 0640 month
# file is not read, and a new year file belongs to nogroup.
# Usage: calmove_system_group.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case calmove_system_group
