#!/usr/bin/env bash
# install, choice 1: a user's ZOL.CFG that is a FIFO is not waited on; the
# new ZOL.CF5 is made from the template.
# Usage: install_cfg_fifo.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case install_cfg_fifo
