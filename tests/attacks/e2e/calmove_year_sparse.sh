#!/usr/bin/env bash
# calmove: a year file with a valid header and then a hole up to 8 GiB is
# not a year file: nothing of it is copied, and the dry run does not read
# it into memory.
# Usage: calmove_year_sparse.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case calmove_year_sparse
