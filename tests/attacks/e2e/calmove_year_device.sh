#!/usr/bin/env bash
# calmove: year files that are a link to a character device and a device
# node themselves stay devices; neither is opened.
# Usage: calmove_year_device.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case calmove_year_device
