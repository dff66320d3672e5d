#!/usr/bin/env bash
# posttidy: mailboxes that are a FIFO and a link to nothing outside the
# drive are mailboxes not read in full: no message is deleted.
# Usage: posttidy_mailbox_fifo.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/attacks/attacks_e2e.sh"

attack_case posttidy_mailbox_fifo
