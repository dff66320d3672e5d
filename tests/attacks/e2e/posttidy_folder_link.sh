#!/usr/bin/env bash
# posttidy FOLDER: a folder named through a link of the user to another
# user's folder is skipped; its messages stay.
# Usage: posttidy_folder_link.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case posttidy_folder_link
