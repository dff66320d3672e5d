#!/usr/bin/env bash
# install: an old user base of one user and then a hole up to 8 GiB is
# no user base: the upgrade copies nothing of it.
# Usage: install_userbase_sparse.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case install_userbase_sparse
