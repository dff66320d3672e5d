#!/usr/bin/env bash
# install: her copy of the distribution holds second names of root's 0600
# files, as ZOL.MAC and as the --print target: neither is read nor
# written, her own files install as ever.
# Usage: install_dist_hard_link.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case install_dist_hard_link
