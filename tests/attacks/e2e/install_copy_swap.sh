#!/usr/bin/env bash
# install: a copy's temporary file in her install directory swapped for
# her link while it is written: nothing of hers renamed, no copy in place.
# Usage: install_copy_swap.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case install_copy_swap
