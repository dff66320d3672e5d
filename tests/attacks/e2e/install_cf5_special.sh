#!/usr/bin/env bash
# install, choice 1: users' ZOL.CF5 that are a socket and links to a
# character and a block device stay as they are.
# Usage: install_cf5_special.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case install_cf5_special
