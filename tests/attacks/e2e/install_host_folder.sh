#!/usr/bin/env bash
# install without DOSDRIVE_C (C: the host's root): a user base entry that
# names a folder of root's outside the installation is skipped, with the
# hint; that folder stays as it was and the walk goes on.
# Usage: install_host_folder.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case install_host_folder
