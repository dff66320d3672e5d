#!/usr/bin/env bash
# install: a file of root's in her copy of the distribution is read with
# her rights: not copied; her own files install as ever.
# Usage: install_dist_private.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case install_dist_private
