#!/usr/bin/env bash
# posttidy: a mailbox with one record and then a hole up to 8 GiB is not
# a mailbox: the folder's mailboxes are not read in full, nothing is
# deleted.
# Usage: posttidy_mailbox_sparse.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case posttidy_mailbox_sparse
