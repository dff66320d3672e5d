#!/usr/bin/env bash
# calendar: her vdir written as hers; her links in it neither followed nor
# removed.
# Usage: calendar_vdir_planted.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case calendar_vdir_planted
