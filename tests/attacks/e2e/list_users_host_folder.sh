#!/usr/bin/env bash
# zol-install --list-users without DOSDRIVE_C (C: the host's root): a user
# base entry that names a folder of root's outside the installation is
# listed as skipped, with the hint, as the walks skip it.
# Usage: list_users_host_folder.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case list_users_host_folder
