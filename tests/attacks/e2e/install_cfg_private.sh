#!/usr/bin/env bash
# install, choice 1: a user's ZOL.CFG that is a link to the private
# configuration of another user's folder: the new ZOL.CF5 does not get it.
# Usage: install_cfg_private.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case install_cfg_private
